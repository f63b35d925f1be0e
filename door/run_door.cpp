#include "door/run_door.hpp"

#include <new>
#include <string>
#include <utility>

#include "door/error_log.hpp"
#include "door/exit.hpp"
#include "door/kit_trap.hpp"
#include "door/sysop_seat.hpp"
#include "platform/program_end.hpp"
#include "terminal/caller_line.hpp"

namespace hk {

namespace {

// What the door run does next.
struct Next {
  enum Kind : uint8_t { Exit, CarrierLost, Error, End };
  Kind kind = End;
  std::string how;     // Exit: "Y", "G" or "N"
  RuntimeError error;  // Error
  int code = 0;        // End: the exit code
};

Next EndWith(int code) {
  Next n;
  n.code = code;
  return n;
}

Next Ending(Next::Kind kind, std::string how = "") {
  Next n;
  n.kind = kind;
  n.how = std::move(how);
  return n;
}

// Runs one step of the run and turns the ending it throws into the next step.
template <typename Step>
Next Catching(Step&& step) {
  try {
    return step();
  } catch (const CarrierLoss&) {
    return Ending(Next::CarrierLost);
  } catch (const ExitRequest& r) {
    return Ending(Next::Exit, r.how);
  } catch (const RuntimeError& e) {
    Next n = Ending(Next::Error);
    n.error = e;
    return n;
  } catch (const ProgramEnd& e) {
    return EndWith(e.code);
  } catch (const std::bad_alloc&) {
    // Memory that ran out outside the kit's trap: error 7 as well.
    Next n = Ending(Next::Error);
    n.error = RuntimeError{kOutOfMemory, 0};
    return n;
  }
}

}  // namespace

int RunDoor(Door& d, const std::function<BodyEnd(Door&)>& body) {
  Next next =
      Catching([&] { return body(d) == BodyEnd::Exit ? Ending(Next::Exit, "Y") : EndWith(0); });
  bool carried[Next::End] = {};
  while (next.kind != Next::End) {
    const Next now = next;
    if (carried[now.kind]) break;
    carried[now.kind] = true;
    switch (now.kind) {
      case Next::Exit:
        next = Catching([&] {
          CarryOutExit(d, now.how);
          return EndWith(d.exitCode);
        });
        break;
      case Next::CarrierLost:
        // Nothing more reaches a caller who is gone: the line is closed first, so that the
        // ending's output cannot find the loss a second time.
        if (d.line.IsOpen()) d.line.ComClose();
        next = Catching([&] {
          CarryOutCarrierLost(d);
          return EndWith(d.exitCode);
        });
        break;
      case Next::Error:
        next = Catching([&] {
          ReportRuntimeError(d, now.error);
          // The normal end's code: 1 would tell a BBS that reads it as a hang-up to log
          // the caller off; the error itself is in HATCHKIT.ERR.
          return EndWith(d.exitCode);
        });
        break;
      case Next::End:
        break;
    }
  }
  d.line.Flush();
  if (d.line.IsOpen()) d.line.ComClose();
  // The sysop's watchers see the last screen and are told how the node ended.
  if (d.seat) {
    const char* how = carried[Next::CarrierLost] ? "carrier lost"
                      : carried[Next::Error]     ? "error"
                      : d.endCause               ? d.endCause
                                                 : "quit";
    d.seat->End(d, how);
  }
  return next.kind == Next::End ? next.code : d.exitCode;
}

}  // namespace hk
