#include "hw/fm.h"

#include "platform/dos.h"

std::uint8_t fm_mod_chars[8];
std::uint8_t fm_car_chars[8];
std::uint8_t fm_car_ksl[8];
std::uint8_t fm_rB0[8];

namespace {

constexpr std::uint16_t kIndexPort = 0x388;   // register index on write, status on read
constexpr std::uint16_t kDataPort = 0x389;

// A pure sine: the modulator is silenced (multiplier 0, total level 63), the
// carrier sustains at full level with multiplier 1.
//                      chars       ksl_lev     att_dec     sus_rel     wav_sel     fb_conn
constexpr PATCH sine = {{0x00, 0x21}, {0x3F, 0x00}, {0x00, 0x8F}, {0x00, 0x08}, {0x00, 0x00}, 0x00};

}  // namespace

void fm_set_reg(std::int16_t reg, std::uint8_t value) {
  portout8(kIndexPort, std::uint8_t(reg & 0xFF));
  // the chip needs 3.3 us after an index write and 23 us after a data write;
  // a status read takes about as long as a bus cycle allows
  for (int i = 0; i < 6; ++i) (void)portin8(kIndexPort);
  portout8(kDataPort, value);
  for (int i = 0; i < 35; ++i) (void)portin8(kIndexPort);
}

// Operator slots: channels 0..2 at 0..2, 3..5 at 8..10, 6..8 at 16..18; the
// carrier sits three slots above its modulator.
void fm_set_op_reg(std::int16_t reg_base, std::int16_t ch, std::int16_t op, std::uint8_t value) {
  std::int16_t reg = std::int16_t(reg_base + ch);
  if (ch > 2) reg = std::int16_t(reg + 5);
  if (ch > 5) reg = std::int16_t(reg + 5);
  if (op != 0) reg = std::int16_t(reg + 3);
  fm_set_reg(reg, value);
}

void fm_set_ch_reg(std::int16_t reg_base, std::int16_t ch, std::uint8_t value) {
  fm_set_reg(std::int16_t(reg_base + ch), value);
}

// Status:   x------- interrupt request
//           -x------ timer 1 expired
//           --x----- timer 2 expired
// Reg 0x04: x------- reset the flags; -x------ mask timer 1; --x----- mask
//           timer 2; -------x start timer 1; ------x- start timer 2
int FM_DETECT() {
  fm_set_reg(0x04, 0x60);
  fm_set_reg(0x04, 0x80);
  std::uint8_t status1 = portin8(kIndexPort);
  fm_set_reg(0x02, 0xFF);   // one count: 80 us
  fm_set_reg(0x04, 0x21);
  for (int i = 0; i < 125; ++i) (void)portin8(kIndexPort);
  std::uint8_t status2 = portin8(kIndexPort);
  fm_set_reg(0x04, 0x60);
  fm_set_reg(0x04, 0x80);
  return (status1 & 0xE0) == 0 && (status2 & 0xE0) == 0xC0 ? 1 : 0;
}

void FM_RESET() {
  for (int reg = 0x01; reg <= 0xF5; ++reg) fm_set_reg(std::int16_t(reg), 0);
  fm_set_reg(0x01, 0x20);   // waveform selection enabled
}

PPTR_PATCH FM_GET_PATCH_SINE() { return &sine; }

void FM_LOAD_PATCH(std::int16_t ch, PPTR_PATCH patch) {
  if (ch < 0 || ch > 7 || patch == nullptr) return;   // the shadows hold channels 0..7
  fm_set_op_reg(0x20, ch, 0, patch->chars[0]);
  fm_set_op_reg(0x20, ch, 1, patch->chars[1]);
  fm_set_op_reg(0x40, ch, 0, patch->ksl_lev[0]);
  fm_set_op_reg(0x40, ch, 1, patch->ksl_lev[1]);
  fm_set_op_reg(0x60, ch, 0, patch->att_dec[0]);
  fm_set_op_reg(0x60, ch, 1, patch->att_dec[1]);
  fm_set_op_reg(0x80, ch, 0, patch->sus_rel[0]);
  fm_set_op_reg(0x80, ch, 1, patch->sus_rel[1]);
  fm_set_op_reg(0xE0, ch, 0, patch->wav_sel[0]);
  fm_set_op_reg(0xE0, ch, 1, patch->wav_sel[1]);
  fm_set_ch_reg(0xC0, ch, patch->fb_conn);
  fm_car_ksl[ch] = patch->ksl_lev[1];
  fm_mod_chars[ch] = patch->chars[0];
  fm_car_chars[ch] = patch->chars[1];
}

// F-number at block 0 for a 50 000 Hz synthesizer clock: freq x 2^20 / 50000,
// then halved into ten bits, one block a halving.
std::uint16_t fm_get_block_fnum(std::int16_t freq) {
  std::uint32_t f_num = (std::uint32_t(std::uint16_t(freq)) << 16) / 3125u;
  std::uint16_t block = 0;
  while (f_num > 1023 && block < 8) {
    ++block;
    f_num /= 2;
  }
  if (block > 7) return 0xFFFF;
  return std::uint16_t(block * 1024 + f_num);
}

// 0xA0+ch  xxxxxxxx F-number bits 7..0
// 0xB0+ch  --x----- key on
//          ---xxx-- block (octave)
//          ------xx F-number bits 9..8
int FM_PLAY_TONE(std::int16_t ch, std::int16_t freq, std::int16_t vol) {
  if (ch < 0 || ch > 7 || vol < 0 || vol > 63 || freq < 0) return 0;
  std::int16_t mult = 1;
  std::uint16_t block_fnum = fm_get_block_fnum(freq);
  while (block_fnum == 0xFFFF && mult < 8) {
    mult = std::int16_t(mult * 2);
    block_fnum = fm_get_block_fnum(std::int16_t(freq / mult));
  }
  int m_mult = (fm_mod_chars[ch] & 0x0F) * mult;
  int c_mult = (fm_car_chars[ch] & 0x0F) * mult;
  if (block_fnum == 0xFFFF || m_mult > 15 || c_mult > 15) return 0;

  std::uint8_t r20m = std::uint8_t((fm_mod_chars[ch] & 0xF0) | m_mult);
  std::uint8_t r20c = std::uint8_t((fm_car_chars[ch] & 0xF0) | c_mult);
  std::uint8_t r40c = std::uint8_t((fm_car_ksl[ch] & 0xC0) | (63 - vol));
  std::uint16_t keyed = std::uint16_t(block_fnum | 0x2000);
  std::uint8_t rA0 = std::uint8_t(keyed & 0xFF);
  std::uint8_t rB0 = std::uint8_t(keyed >> 8);
  fm_rB0[ch] = rB0;

  fm_set_op_reg(0x20, ch, 0, r20m);
  fm_set_op_reg(0x20, ch, 1, r20c);
  fm_set_op_reg(0x40, ch, 1, r40c);
  fm_set_ch_reg(0xA0, ch, rA0);
  fm_set_ch_reg(0xB0, ch, rB0);
  return 1;
}

void FM_STOP_TONE(std::int16_t ch) {
  if (ch < 0 || ch > 7) return;
  // key off; block and F-number stay, so the release sounds at the same pitch
  fm_set_ch_reg(0xB0, ch, std::uint8_t(fm_rB0[ch] & 0xDF));
}

void fm_setup() {
  if (FM_DETECT() == 0) {
    dos::printf("ERROR: FM not detected \n");
    dos::printf("Press any key to return");
    getch();
    return;
  }
  FM_RESET();
  for (std::int16_t ch = 0; ch <= 6; ++ch) FM_LOAD_PATCH(ch, FM_GET_PATCH_SINE());
}
