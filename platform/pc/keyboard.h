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

}  // namespace pc
