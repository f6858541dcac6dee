// Small text helpers of the simulator: query and cookie parsing, percent decoding, Base64, MD5,
// random identifiers. All UTF-8 or raw bytes. Any thread (Random* take the caller's generator).
#ifndef QUNBOT_SIM_SIM_TEXT_H_
#define QUNBOT_SIM_SIM_TEXT_H_

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace qunbot::sim {

// Percent-decodes once; a "%" not followed by two hex digits stays as it is. "+" stays "+".
std::string PercentDecode(const std::string& text);
// Decodes until nothing changes, so "a%252B" and "a%2B" and "a+" all compare alike.
std::string FullyDecoded(const std::string& text);

// "a=1&b=2&a=3" → the pairs in order, values as sent (not decoded).
std::vector<std::pair<std::string, std::string>> QueryPairs(const std::string& query);
// Every value of `key` in the query, as sent.
std::vector<std::string> QueryValues(const std::string& query, const std::string& key);
std::string QueryValue(const std::string& query, const std::string& key);  // first one, decoded

// "a=1; b=2" → name → value (first one wins).
std::map<std::string, std::string> CookieMap(const std::string& header);

std::string Base64(const std::string& bytes);
std::string Md5Hex(const std::string& bytes);
bool IsValidUtf8(const std::string& text);

std::string RandomAlnum(std::mt19937_64& rng, std::size_t n);
std::string RandomHex(std::mt19937_64& rng, std::size_t n);
std::string RandomDigits(std::mt19937_64& rng, std::size_t n);

}  // namespace qunbot::sim

#endif  // QUNBOT_SIM_SIM_TEXT_H_
