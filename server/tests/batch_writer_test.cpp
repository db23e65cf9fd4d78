#include "batch_writer.h"

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace {

using namespace std::chrono_literals;

// A store whose commits wait for the test to open a gate; it remembers the
// batches and treats a repeated mac as a repeat.
class GatedStore : public collector::Store {
 public:
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::atomic<int> batches{0};
  std::atomic<bool> fail{false};
  size_t writers = 1;
  std::atomic<int> writing{0}, most_writing{0};

  collector::BatchResult WriteBatch(const std::vector<collector::StoredReport>& reports,
                                    const collector::Counters& deltas) override {
    const int now = ++writing;
    for (int seen = most_writing; now > seen && !most_writing.compare_exchange_weak(seen, now);) {
    }
    opened.wait();
    if (writers > 1) std::this_thread::sleep_for(2ms);  // a commit in flight
    --writing;
    collector::BatchResult result;
    if (fail) {
      result.error = "disk full";
      return result;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ++batches;
    for (const auto& r : reports) result.is_new.push_back(seen_.insert(r.mac).second);
    for (const auto& [name, delta] : deltas) counters_[name] += delta;
    result.ok = true;
    return result;
  }
  bool ReadFunnel(const std::string&, const std::string&, std::vector<collector::FunnelCell>*,
                  std::string*) override {
    return true;
  }
  size_t parallel_writes() const override { return writers; }
  bool ReadCounters(collector::Counters* counters, std::string*) override {
    std::lock_guard<std::mutex> lock(mutex_);
    *counters = counters_;
    return true;
  }

 private:
  std::mutex mutex_;
  std::set<std::string> seen_;
  collector::Counters counters_;
};

// Only the mac is set, since GatedStore looks at nothing else in a report.
collector::StoredReport Report(const std::string& mac) {
  collector::StoredReport r;
  r.mac = mac;
  return r;
}

TEST(BatchWriterTest, AnswersOnlyAfterTheBatchCommitted) {
  auto owned = std::make_unique<GatedStore>();
  GatedStore* store = owned.get();
  collector::BatchWriter writer(std::move(owned), 1000);
  std::vector<std::future<collector::WriteOutcome>> answers;
  // Forty reports over 20 macs: i and i + 20 share one, so whichever order they arrive in, 20 are
  // stored and 20 are repeats.
  for (int i = 0; i < 40; ++i) {
    answers.push_back(std::async(std::launch::async, [&writer, i] {
      return writer.Submit(Report("m" + std::to_string(i % 20)), 10s);
    }));
  }
  // Gives the threads time to submit. With the gate closed, no answer may be ready however long
  // this takes.
  std::this_thread::sleep_for(200ms);
  for (auto& answer : answers) EXPECT_EQ(answer.wait_for(0ms), std::future_status::timeout);
  store->gate.set_value();
  int stored = 0, repeats = 0;
  for (auto& answer : answers) {
    const collector::WriteOutcome outcome = answer.get();
    stored += outcome == collector::WriteOutcome::kStored;
    repeats += outcome == collector::WriteOutcome::kRepeat;
  }
  EXPECT_EQ(stored, 20);
  EXPECT_EQ(repeats, 20);
  // Reports that waited together went in together.
  EXPECT_LT(store->batches.load(), 40);
}

TEST(BatchWriterTest, AFailedCommitAcknowledgesNothingButKeepsTheCounts) {
  auto owned = std::make_unique<GatedStore>();
  GatedStore* store = owned.get();
  store->fail = true;
  store->gate.set_value();
  collector::BatchWriter writer(std::move(owned), 1000);
  writer.Count("bad_sign");
  EXPECT_EQ(writer.Submit(Report("a"), 10s), collector::WriteOutcome::kFailed);
  EXPECT_EQ(writer.last_error(), "disk full");
  store->fail = false;
  // The same mac comes back as stored, not as a repeat, because the failed batch left no trace.
  EXPECT_EQ(writer.Submit(Report("a"), 10s), collector::WriteOutcome::kStored);
  collector::Counters counters;
  std::string error;
  ASSERT_TRUE(store->ReadCounters(&counters, &error));
  // Exactly 1: the count from the failed batch was carried into the next one, neither lost nor
  // added twice.
  EXPECT_EQ(counters["bad_sign"], 1);
}

TEST(BatchWriterTest, GivesUpWaitingWhenTheStoreHangs) {
  auto owned = std::make_unique<GatedStore>();
  GatedStore* store = owned.get();
  collector::BatchWriter writer(std::move(owned), 1000);
  EXPECT_EQ(writer.Submit(Report("a"), 100ms), collector::WriteOutcome::kTimedOut);
  store->gate.set_value();  // lets the writer finish, so it can be stopped
}

}  // namespace

// A store that writes on several connections gets several batches at once, and
// every report is still answered once, by the batch that holds it.
TEST(BatchWriterTest, SeveralWritersAnswerEveryReportOnce) {
  auto owned = std::make_unique<GatedStore>();
  GatedStore* store = owned.get();
  store->writers = 3;
  store->gate.set_value();
  constexpr int kReports = 600;
  std::atomic<int> answered{0}, stored{0};
  std::vector<std::thread> senders;
  {
    collector::BatchWriter writer(std::move(owned), 10);
    for (int t = 0; t < 6; ++t) {
      senders.emplace_back([&, t] {
        for (int i = 0; i < kReports / 6; ++i) {
          writer.SubmitAsync(Report(std::to_string(t) + "-" + std::to_string(i)),
                             [&](collector::WriteOutcome o) {
                               ++answered;
                               if (o == collector::WriteOutcome::kStored) ++stored;
                             });
        }
      });
    }
    for (std::thread& s : senders) s.join();
  }  // the writer commits what is queued before it stops
  EXPECT_EQ(answered, kReports);
  EXPECT_EQ(stored, kReports);
  EXPECT_GT(store->most_writing, 1);
  EXPECT_LE(store->most_writing, 3);
}
