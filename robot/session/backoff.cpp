/*
 * Waits double from 1 s; 32000 ms is followed by the 60000 ms cap.
 */
#include "robot/session/backoff.h"

namespace qunbot {

int Backoff::NextMs() {
  const int wait = next_;
  next_ = next_ >= kCapMs / 2 ? kCapMs : next_ * 2;
  return wait;
}

}  // namespace qunbot
