// The sound hardware on the bus: the Sound Blaster 16 at its base, the OPL2
// at 0x388, and the TX mixer when the run has somewhere to send sound.
#include <memory>

#include "platform/pc/machine.h"
#include "platform/pc/opl2.h"
#include "platform/pc/pit.h"
#include "platform/pc/sb16.h"
#include "platform/pc/txmix.h"

namespace pc {

void install_sound(Machine& m) {
  const Config& cfg = m.config();
  std::shared_ptr<Sb16> card;
  if (cfg.card) {
    card = std::make_shared<Sb16>(cfg.sb_base, cfg.rx.get());
    m.map(cfg.sb_base, std::uint16_t(cfg.sb_base + 0xF), card.get());
    m.own(card);
  }
  std::shared_ptr<Opl2> fm;
  if (cfg.fm) {
    fm = std::make_shared<Opl2>();
    m.map(0x388, 0x389, fm.get());
    m.own(fm);
  }
  if (cfg.tx || cfg.on_tx_key) {
    auto mix = std::make_shared<TxMix>(m.pit(), fm.get(), card.get(), cfg.tx.get());
    if (fm && cfg.on_tx_key) {
      mix->on_full = cfg.on_tx_key;
      fm->on_write = [p = mix.get()](std::uint64_t t) { p->fm_written(t); };
    }
    m.set_audio(mix.get());
    m.own(mix);
  }
}

}  // namespace pc
