// The verifications running now, by upper-case GUID, each with a stop flag that the hashing
// loop reads between blocks, so a cancel ends a multi-gigabyte check within one block.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tw::app {

class VerifyRegistry {
 public:
  using Flag = std::shared_ptr<std::atomic<bool>>;

  // Registers a run of `guid` and returns its stop flag; nothing when one already runs.
  Flag begin(const std::string& guid) {
    std::lock_guard lock(mu_);
    auto [it, inserted] = running_.try_emplace(guid, std::make_shared<std::atomic<bool>>(false));
    if (!inserted) return nullptr;
    return it->second;
  }
  void end(const std::string& guid) {
    std::lock_guard lock(mu_);
    running_.erase(guid);
  }
  // Asks the run of `guid` to stop; false when none runs.
  bool cancel(const std::string& guid) {
    std::lock_guard lock(mu_);
    const auto it = running_.find(guid);
    if (it == running_.end()) return false;
    it->second->store(true);
    return true;
  }

 private:
  std::mutex mu_;
  std::map<std::string, Flag> running_;
};

}  // namespace tw::app
