// The usage reports of a run go out one after another, in the order they were
// handed over, on a thread of the sender's own: nobody waits for the statistics
// server, whatever it does. They are kept in memory only: a report still waiting
// or in flight when the program ends is lost, and nothing is sent again later.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "net/report.h"

namespace net {

// One report as handed over; it goes out with the time at which it is sent.
struct PendingReport {
  ReportContext context;
  std::string machine_id;
  std::string node;
  std::string fathernode;
};

class ReportSender {
 public:
  using SendFn = std::function<void(const PendingReport& report)>;

  // Sends through SendReport (the build's statistics server).
  ReportSender();
  // Sends through `send`, called on the sender's thread.
  explicit ReportSender(SendFn send);
  // Does not wait: the reports that are due still go out, unless the process ends first.
  ~ReportSender();
  ReportSender(const ReportSender&) = delete;
  ReportSender& operator=(const ReportSender&) = delete;

  // Hands over one report, to go out no earlier than `delay_ms` from now and
  // after every report handed over before it. Any thread; returns at once.
  void Send(const ReportContext& context, const std::string& machine_id, const char* node,
            const char* fathernode, int delay_ms = 0);

  // The program is ending (the user's last click): reports not yet due are
  // dropped, the others go out in turn, and reports handed over afterwards are
  // dropped. Any thread; returns at once.
  void Close();

  // At the end of the program: Close(), then waits until every report has ended,
  // at most until `timeout_ms` after the first Close(). False when the time ran out
  // first (one is still in flight; the caller need not wait for it).
  bool Finish(unsigned timeout_ms);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace net
