// The BIOS keyboard buffer: 16 slots of which 15 hold keys, as at 0040:001E.
#pragma once

#include <cstdint>

namespace pc {

class Keyboard {
 public:
  static constexpr int kSlots = 16;
  bool push(std::uint16_t code) {
    int next = (tail_ + 1) % kSlots;
    if (next == head_) return false;   // full: the BIOS beeps and drops it
    buf_[tail_] = code;
    tail_ = next;
    return true;
  }
  bool empty() const { return head_ == tail_; }
  int count() const { return (tail_ - head_ + kSlots) % kSlots; }
  std::uint16_t peek() const { return buf_[head_]; }
  std::uint16_t pop() {
    std::uint16_t c = buf_[head_];
    head_ = (head_ + 1) % kSlots;
    return c;
  }
  void clear() { head_ = tail_ = 0; }

 private:
  std::uint16_t buf_[kSlots]{};
  int head_ = 0;
  int tail_ = 0;
};

// US-layout BIOS key codes: scan code in the high byte, character in the low.
namespace key {
constexpr std::uint16_t Esc = 0x011B, Backspace = 0x0E08, Tab = 0x0F09, Enter = 0x1C0D;
constexpr std::uint16_t F1 = 0x3B00, F2 = 0x3C00, F3 = 0x3D00, F4 = 0x3E00, F5 = 0x3F00;
constexpr std::uint16_t F6 = 0x4000, F7 = 0x4100, F8 = 0x4200, F9 = 0x4300, F10 = 0x4400;
constexpr std::uint16_t Up = 0x4800, Left = 0x4B00, Right = 0x4D00, Down = 0x5000;
constexpr std::uint16_t KpPlus = 0x4E2B, KpMinus = 0x4A2D;
}  // namespace key

// The key code of a printable ASCII character typed on a US keyboard, or 0.
std::uint16_t ascii_key(unsigned char c);

}  // namespace pc
