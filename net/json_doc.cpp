#include "net/json_doc.h"

namespace qunbot {

struct JsonDoc::Tree {};
JsonDoc::JsonDoc() : tree_(std::make_unique<Tree>()) {}
JsonDoc::~JsonDoc() = default;
JsonDoc::JsonDoc(JsonDoc&&) noexcept = default;
JsonDoc& JsonDoc::operator=(JsonDoc&&) noexcept = default;
void JsonDoc::Init() {}
bool JsonDoc::Parse(std::string_view) { return false; }
std::string JsonDoc::ToJson() const { return "{}"; }
void JsonDoc::Clear() {}
void JsonDoc::SetText(std::string_view, std::string_view, bool) {}
void JsonDoc::SetNumber(std::string_view, double) {}
double JsonDoc::GetNumber(std::string_view) const { return 0; }
std::string JsonDoc::GetText(std::string_view, bool) const { return {}; }
int JsonDoc::Count(std::string_view) const { return 0; }
void JsonDoc::SetItem(int, std::string_view, bool) {}
void JsonDoc::Reset(int) {}
bool JsonDoc::Has(std::string_view) const { return false; }

}  // namespace qunbot
