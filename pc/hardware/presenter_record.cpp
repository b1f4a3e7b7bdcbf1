#include "pc/hardware/presenter_record.h"

#include "pc/host/process.h"

#include <unistd.h>

namespace pc {

std::int32_t claim_presenter(AdapterFile& a, std::uint32_t owns, std::uint64_t terminal) {
    const auto self = static_cast<std::int32_t>(getpid());
    std::int32_t seen = a.presenter.pid.load();
    for (;;) {
        if (seen != self && process_alive(seen)) return seen;
        if (a.presenter.pid.compare_exchange_strong(seen, self)) break;
    }
    // A reader that comes between the claim and these stores sees the bits of the presenter
    // before for a moment; a presenter claims before it says it is ready, so the programs
    // that started it do not look yet.
    a.presenter.owns.store(owns);
    a.presenter.terminal.store(terminal);
    return 0;
}

void release_presenter(AdapterFile& a) {
    auto self = static_cast<std::int32_t>(getpid());
    a.presenter.pid.compare_exchange_strong(self, 0);
}

std::int32_t presenter_owning(const AdapterFile& a, std::uint32_t what) {
    std::int32_t pid = a.presenter.pid.load();
    if (!process_alive(pid)) return 0;
    return (a.presenter.owns.load() & what) == what ? pid : 0;
}

} // namespace pc
