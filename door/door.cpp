#include "door/door.hpp"

#include "platform/console_view.hpp"

namespace hk {

void Door::Present() {
  line.Flush();
  if (view) view->Draw(console);
}

void Door::Wait(int maxMs) {
  Present();
  std::vector<int> fds;
  if (line.IsOpen()) fds.push_back(line.PollFd());
  fds.push_back(keyboard.PollFd());
  clock.WaitReadable(fds, maxMs);
}

}  // namespace hk
