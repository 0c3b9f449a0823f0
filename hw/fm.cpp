#include "hw/fm.h"

std::uint8_t fm_mod_chars[8];
std::uint8_t fm_car_chars[8];
std::uint8_t fm_car_ksl[8];
std::uint8_t fm_rB0[8];

void fm_setup() {}
int FM_DETECT() { return 0; }
void FM_RESET() {}
PPTR_PATCH FM_GET_PATCH_SINE() { return nullptr; }
void FM_LOAD_PATCH(std::int16_t, PPTR_PATCH) {}
int FM_PLAY_TONE(std::int16_t, std::int16_t, std::int16_t) { return 0; }
void FM_STOP_TONE(std::int16_t) {}
void fm_set_reg(std::int16_t, std::uint8_t) {}
void fm_set_op_reg(std::int16_t, std::int16_t, std::int16_t, std::uint8_t) {}
void fm_set_ch_reg(std::int16_t, std::int16_t, std::uint8_t) {}
std::uint16_t fm_get_block_fnum(std::int16_t) { return 0xFFFF; }
