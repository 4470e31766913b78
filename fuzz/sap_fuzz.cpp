// libFuzzer target for SAP packets and the session table: datagrams from anyone, cut from the
// input at lengths its bytes choose (each in a heap block of exactly its size), taken on a
// clock that the lead byte of each moves on. Checked: the table stays within its bound, every
// kept text is terminated within its field, every kept description within its size, and the
// counts only grow.
#include "FuzzDatagrams.h"
#include "SessionTable.h"

#include <cstdlib>
#include <cstring>

namespace {

void CheckText(const char* text, std::size_t size) {
    if (!std::memchr(text, '\0', size))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SessionTable* table = nullptr;
    // One table's storage for every run; a fresh table each run through its own Take calls
    // would be too slow, so a run drops what the last one left by moving the clock past it.
    if (!table) {
        table = new SessionTable;
        if (!table->IsReady())
            std::abort();
    }
    static std::uint32_t clock = 0;
    clock += SessionTable::MaxTimeoutMs + 1u;
    table->Expire(clock);
    long refused = table->Refused(), ignored = table->Ignored();
    for (FuzzDatagrams cut(data, size); cut.Next();) {
        clock += 1000u * cut.Lead();
        table->Take(cut.Block().get(), cut.Length(), clock);
        if (table->Count() < 0 || table->Count() > SessionTable::MaxSessions ||
            table->Refused() < refused || table->Ignored() < ignored)
            std::abort();
        refused = table->Refused();
        ignored = table->Ignored();
    }
    for (int i = 0; i < table->Count(); ++i) {
        const AnnouncedSession& s = table->At(i);
        CheckText(s.name, sizeof s.name);
        CheckText(s.originLine, sizeof s.originLine);
        CheckText(s.address, sizeof s.address);
        CheckText(s.codec, sizeof s.codec);
        if (s.length < 0 || s.length > SapMaxDescription)
            std::abort();
        if (table->Named(s.name) == nullptr)
            std::abort();
    }
    return 0;
}
