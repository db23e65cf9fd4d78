/*
 * Keeps one process-wide map from identifiers to framework threads and reads or changes it only
 * under one mutex. Posts are made with that mutex still held, so a thread cannot drop its entry
 * between the lookup and the post. The map holds bare pointers and owns nothing, so an entry must
 * be removed before its thread object goes away.
 */
#include "toolkit/nbase/thread_manager.h"

#include <map>
#include <mutex>

namespace nbase {
namespace {

std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<int, FrameworkThread*>& Registry() {
  static std::map<int, FrameworkThread*> threads;
  return threads;
}

}  // namespace

bool ThreadManager::RegisterThread(int identifier) {
  FrameworkThread* thread = FrameworkThread::Current();
  if (!thread || identifier < 0) return false;
  std::lock_guard<std::mutex> lock(RegistryMutex());
  // emplace leaves an existing entry alone: a taken identifier gives false and its first thread
  // keeps it.
  return Registry().emplace(identifier, thread).second;
}

bool ThreadManager::UnregisterThread() {
  FrameworkThread* thread = FrameworkThread::Current();
  std::lock_guard<std::mutex> lock(RegistryMutex());
  for (auto it = Registry().begin(); it != Registry().end(); ++it) {
    // Removes one entry, the lowest identifier first. A null current thread matches nothing, since
    // null is never registered.
    if (it->second == thread) {
      Registry().erase(it);
      return true;
    }
  }
  return false;
}

bool ThreadManager::PostTask(int identifier, Closure task) {
  return PostDelayedTask(identifier, std::move(task), 0);
}

bool ThreadManager::PostDelayedTask(int identifier, Closure task, int delay_ms) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  auto it = Registry().find(identifier);
  return it != Registry().end() && it->second->PostDelayedTask(std::move(task), delay_ms);
}

bool ThreadManager::PostQuit(int identifier) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  auto it = Registry().find(identifier);
  if (it == Registry().end()) return false;
  it->second->PostQuit();
  return true;
}

int ThreadManager::CurrentThreadIdentifier() {
  FrameworkThread* thread = FrameworkThread::Current();
  std::lock_guard<std::mutex> lock(RegistryMutex());
  for (const auto& [id, registered] : Registry()) {
    if (registered == thread) return id;
  }
  return -1;
}

}  // namespace nbase
