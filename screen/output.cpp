#include "screen/output.hpp"

namespace hk {

void Output::SendToCaller(std::string_view bytes) {
  if (ToCaller()) line.ComSend(bytes);
}

void Output::WriteLocal(std::string_view text) {
  if (ToLocal()) console.Write(text);
}

void Output::WriteLocalAt(int row, int column, std::string_view text) {
  if (!ToLocal()) return;
  console.SetCursor(row, column);
  console.Write(text);
}

}  // namespace hk
