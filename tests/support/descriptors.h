#pragma once
// The process's descriptors used up but for a few: the soft and hard limits
// lowered to a little above the descriptors in use, and the rest taken by
// copies of standard input. Everything is given back at the end (root may
// raise the hard limit again; others are told Unavailable()).
#include <string>
#include <vector>

namespace vt_test {

class UsedUpDescriptors {
 public:
  explicit UsedUpDescriptors(int leaveFree);
  ~UsedUpDescriptors();
  UsedUpDescriptors(const UsedUpDescriptors&) = delete;
  UsedUpDescriptors& operator=(const UsedUpDescriptors&) = delete;
  const std::string& Unavailable() const { return unavailable_; }
  // Gives one more descriptor back.
  void Free();

 private:
  std::vector<int> taken_;
  std::string unavailable_;
  bool lowered_ = false;
  unsigned long long softLimit_ = 0, hardLimit_ = 0;
};

}  // namespace vt_test
