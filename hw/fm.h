// FM tone generator on the OPL2 at ports 0x388 and 0x389.
#pragma once

#include <cstdint>

// In each pair, index 0 is the modulator's byte and index 1 the carrier's.
struct PATCH {
  std::uint8_t chars[2];
  std::uint8_t ksl_lev[2];
  std::uint8_t att_dec[2];
  std::uint8_t sus_rel[2];
  std::uint8_t wav_sel[2];
  std::uint8_t fb_conn;
};
using PPTR_PATCH = const PATCH*;

// FM_LOAD_PATCH fills these so FM_PLAY_TONE can change the multiplier and keep the other bits.
extern std::uint8_t fm_mod_chars[8];
extern std::uint8_t fm_car_chars[8];
extern std::uint8_t fm_car_ksl[8];
extern std::uint8_t fm_rB0[8];

void fm_setup();
int FM_DETECT();
void FM_RESET();
PPTR_PATCH FM_GET_PATCH_SINE();
void FM_LOAD_PATCH(std::int16_t ch, PPTR_PATCH patch);
int FM_PLAY_TONE(std::int16_t ch, std::int16_t freq, std::int16_t vol);
void FM_STOP_TONE(std::int16_t ch);
void fm_set_reg(std::int16_t reg, std::uint8_t value);
void fm_set_op_reg(std::int16_t reg_base, std::int16_t ch, std::int16_t op, std::uint8_t value);
void fm_set_ch_reg(std::int16_t reg_base, std::int16_t ch, std::uint8_t value);
// 1000 Hz gives 20971, halved five times to 655: block 5, result 5775. 0xFFFF means block 7 is not
// enough.
std::uint16_t fm_get_block_fnum(std::int16_t freq);
