// The join plan on made-up ticks and a platform that records what it is told: a silent join as
// routed spreads after a second and not after a datagram; the watchdog re-joins after its
// seconds only while it counts; a source-specific period that took nothing makes the next join
// any-source; a new period counts from its change; the stream's adapter is looked up once per
// change and kept; the same across the tick's wrap.
#include "JoinPlan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

// Records every call as a word; answers from its fields.
class RecordingPlatform : public JoinPlatform {
public:
    void Leave() override { calls.push_back("leave"); }
    bool Pause(std::uint32_t ms) override {
        calls.push_back("pause " + std::to_string(ms));
        return !stopping;
    }
    void Join(bool sourceSpecific) override {
        calls.push_back(sourceSpecific ? "join source-specific" : "join any-source");
        // A platform that takes the source-specific join.
        sourceSpecificNow = sourceSpecific;
    }
    bool IsSourceSpecific() const override { return sourceSpecificNow; }
    bool Spread() override {
        calls.push_back("spread");
        return spreads;
    }
    void Keep(std::uint32_t adapter) override {
        calls.push_back("keep " + std::to_string(adapter));
    }
    void KeepRouted() override { calls.push_back("keep routed"); }
    std::uint32_t AdapterOfIndex(unsigned long index) override {
        calls.push_back("look up " + std::to_string(index));
        const auto found = adapters.find(index);
        return found == adapters.end() ? 0 : found->second;
    }
    // The calls since the last Take.
    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

    bool stopping = false;
    bool sourceSpecificNow = false;
    bool spreads = true;
    std::map<unsigned long, std::uint32_t> adapters;

private:
    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

// One step of a run at tick `at` (from the run's base): what the worker does there.
enum class Event { Wake, Datagram, Stream, WatchOn, WatchOff, Period4 };
struct Step {
    std::uint32_t at;
    Event event;
    Calls calls;    // what the platform was told
    long waitLimit; // WaitLimit after the step
};

// How the reception opened.
struct Opening {
    bool joined;
    bool routed;
    bool sourceSpecific; // the first join's kind
    int watchdogSeconds;
};

struct PlanRun {
    const char* name;
    Opening opening;
    std::vector<Step> steps;
};

void Play(const PlanRun& run, std::uint32_t base) {
    SCOPED_TRACE(testing::Message() << run.name << ", base " << base);
    RecordingPlatform platform;
    const Opening& opened = run.opening;
    platform.sourceSpecificNow = opened.sourceSpecific;
    JoinPlan plan(platform);
    plan.Start(base, opened.joined, opened.routed, opened.watchdogSeconds);
    bool on = false;
    int seconds = opened.watchdogSeconds;
    for (const Step& s : run.steps) {
        SCOPED_TRACE(testing::Message() << "at " << s.at);
        const std::uint32_t now = base + s.at;
        switch (s.event) {
        case Event::Wake:
            EXPECT_TRUE(plan.RunDue(now));
            break;
        case Event::Datagram:
            plan.NoteDatagram();
            break;
        case Event::Stream:
            plan.NoteDatagram();
            plan.NoteStreamDatagram(now, 0);
            break;
        case Event::WatchOn:
        case Event::WatchOff:
        case Event::Period4:
            on = s.event != Event::WatchOff;
            seconds = s.event == Event::Period4 ? 4 : seconds;
            plan.SetWatching(now, on, seconds);
            break;
        }
        // The worker hands the plan its flags on every turn; unchanged, they change nothing.
        plan.SetWatching(now, on, seconds);
        EXPECT_EQ(s.calls, platform.Take());
        EXPECT_EQ(s.waitLimit, plan.WaitLimit(now));
    }
}

const Calls none;
const Calls spread = {"spread"};
const Calls rejoinSourceSpecific = {"leave", "pause 100", "join source-specific"};
const Calls rejoinAnySource = {"leave", "pause 100", "join any-source"};

const std::vector<PlanRun> runs = {
    {"a silent join as routed spreads after a second",
     {true, true, false, 10},
     {{0, Event::Wake, none, 1000},
      {999, Event::Wake, none, 1},
      {1000, Event::Wake, spread, -1},
      {5000, Event::Wake, none, -1}}},
    {"a datagram before the second: no spread",
     {true, true, false, 10},
     {{400, Event::Stream, none, -1}, {1000, Event::Wake, none, -1}}},
    {"a foreign datagram is no stream: the spread still comes",
     {true, true, false, 10},
     {{400, Event::Datagram, none, 600}, {1000, Event::Wake, spread, -1}}},
    {"a join on a chosen interface never spreads",
     {true, false, false, 10},
     {{0, Event::Wake, none, -1}, {3000, Event::Wake, none, -1}}},
    {"the watchdog re-joins only while it counts",
     {true, false, false, 10},
     {{20000, Event::Wake, none, -1},       // not counting: long past its seconds, nothing
      {30000, Event::WatchOn, none, 10000}, // the period starts now
      {39999, Event::Wake, none, 1},
      {40000, Event::Wake, rejoinSourceSpecific, 10000},
      {45000, Event::WatchOff, none, -1},
      {60000, Event::Wake, none, -1},
      {61000, Event::WatchOn, none, 10000},
      {68000, Event::Stream, none, 10000}, // a datagram starts the period again
      {77999, Event::Wake, none, 1},
      {78000, Event::Wake, rejoinSourceSpecific, 10000}}},
    {"a re-join as routed spreads again a second after its join",
     {true, true, false, 2},
     {{500, Event::Stream, none, -1},
      {600, Event::WatchOn, none, 2000},
      {2600, Event::Wake, rejoinSourceSpecific, 1100}, // the join comes after the pause
      {3699, Event::Wake, none, 1},
      {3700, Event::Wake, spread, 900}}},
    {"a silent source-specific period makes the next join any-source",
     {true, false, true, 5},
     {{0, Event::WatchOn, none, 5000},
      {5000, Event::Wake, rejoinAnySource, 5000},
      // Any-source with the source checked, silent again: source-specific is tried again.
      {10000, Event::Wake, rejoinSourceSpecific, 5000},
      // A datagram came, then silence: the source-specific join delivered, and stays.
      {12000, Event::Stream, none, 5000},
      {17000, Event::Wake, rejoinSourceSpecific, 5000}}},
    {"a source-specific period that took foreign datagrams stays source-specific",
     {true, false, true, 5},
     {{0, Event::WatchOn, none, 5000},
      {1000, Event::Datagram, none, 4000},
      {5000, Event::Wake, rejoinSourceSpecific, 5000}}},
    {"a new period counts from its change",
     {true, false, false, 10},
     {{0, Event::WatchOn, none, 10000},
      {6000, Event::Period4, none, 4000},
      {9999, Event::Wake, none, 1},
      {10000, Event::Wake, rejoinSourceSpecific, 4000}}},
    {"a unicast reception never joins",
     {false, true, false, 1},
     {{0, Event::WatchOn, none, -1}, {5000, Event::Wake, none, -1}}},
    {"the watchdog off never re-joins",
     {true, false, false, 0},
     {{0, Event::WatchOn, none, -1}, {100000, Event::Wake, none, -1}}},
};

TEST(JoinPlan, Schedule) {
    for (const PlanRun& run : runs)
        for (std::uint32_t base : {0u, 123456u, 0xffffffffu - 2000u, 0xffffffffu})
            Play(run, base);
}

TEST(JoinPlan, AStopDuringTheRejoinsPauseJoinsNothing) {
    RecordingPlatform platform;
    JoinPlan plan(platform);
    plan.Start(0, true, false, 1);
    plan.SetWatching(0, true, 1);
    platform.stopping = true;
    EXPECT_FALSE(plan.RunDue(1000));
    EXPECT_EQ((Calls{"leave", "pause 100"}), platform.Take());
    EXPECT_EQ(1, plan.Watchdog().Rejoins());
}

TEST(JoinPlan, TheStreamsAdapterIsLookedUpOncePerChangeAndKept) {
    RecordingPlatform platform;
    platform.adapters = {{7, 0x0A000007}};
    JoinPlan plan(platform);
    plan.Start(0, true, true, 10);
    ASSERT_TRUE(plan.RunDue(1000));
    EXPECT_EQ(spread, platform.Take());

    // Index 9 is not listed yet: looked up again only after a second, then found.
    plan.NoteStreamDatagram(1100, 9);
    plan.NoteStreamDatagram(1500, 9);
    EXPECT_EQ((Calls{"look up 9"}), platform.Take());
    EXPECT_EQ(0u, plan.StreamInterface());
    platform.adapters[9] = 0x0A000009;
    plan.NoteStreamDatagram(2099, 9);
    EXPECT_EQ(none, platform.Take());
    plan.NoteStreamDatagram(2100, 9);
    EXPECT_EQ((Calls{"look up 9", "keep " + std::to_string(0x0A000009)}), platform.Take());
    EXPECT_EQ(0x0A000009u, plan.StreamInterface());

    // Known: no look-up per datagram; a move to another adapter is looked up once, and with
    // the spread already kept nothing is left.
    plan.NoteStreamDatagram(5000, 9);
    plan.NoteStreamDatagram(5001, 7);
    plan.NoteStreamDatagram(5002, 7);
    EXPECT_EQ((Calls{"look up 7"}), platform.Take());
    EXPECT_EQ(0x0A000007u, plan.StreamInterface());
    // An unknown arrival interface changes nothing.
    plan.NoteStreamDatagram(6000, 0);
    EXPECT_EQ(none, platform.Take());
    EXPECT_EQ(0x0A000007u, plan.StreamInterface());
}

TEST(JoinPlan, ASpreadThatAddedNothingKeepsNothing) {
    RecordingPlatform platform;
    platform.spreads = false;
    platform.adapters = {{3, 0x0A000003}};
    JoinPlan plan(platform);
    plan.Start(0, true, true, 10);
    ASSERT_TRUE(plan.RunDue(1000));
    plan.NoteStreamDatagram(1200, 3);
    EXPECT_EQ((Calls{"spread", "look up 3"}), platform.Take());
}

TEST(JoinPlan, ARejoinEndsTheSpread) {
    RecordingPlatform platform;
    platform.adapters = {{3, 0x0A000003}};
    JoinPlan plan(platform);
    plan.Start(0, true, true, 2);
    plan.SetWatching(0, true, 2);
    ASSERT_TRUE(plan.RunDue(1000));
    ASSERT_TRUE(plan.RunDue(2000));
    EXPECT_EQ((Calls{"spread", "leave", "pause 100", "join source-specific"}), platform.Take());
    // The stream comes on the re-join, which holds one membership: nothing to keep.
    plan.NoteStreamDatagram(2200, 3);
    EXPECT_EQ((Calls{"look up 3"}), platform.Take());
}

// A sender on this machine: its datagrams come on loopback, which no added join is on, and
// any of the joins may be the one that carries them. The join as routed stays.
TEST(JoinPlan, AStreamOnLoopbackKeepsTheRoutedJoin) {
    RecordingPlatform platform;
    platform.adapters = {{1, 0x7F000001}, {3, 0x0A000003}};
    JoinPlan plan(platform);
    plan.Start(0, true, true, 10);
    ASSERT_TRUE(plan.RunDue(1000));
    EXPECT_EQ(spread, platform.Take());
    plan.NoteStreamDatagram(1100, 1);
    EXPECT_EQ((Calls{"look up 1", "keep routed"}), platform.Take());
    EXPECT_EQ(0x7F000001u, plan.StreamInterface());
    // Kept once: the stream moving to an adapter later leaves nothing more.
    plan.NoteStreamDatagram(1200, 3);
    EXPECT_EQ((Calls{"look up 3"}), platform.Take());
}

// How each membership is dropped: a join as routed by the index of the adapter it was routed
// to (0.0.0.x), then by 0.0.0.0 where the index form is not taken; a chosen interface by its
// address alone.
TEST(DropInterfaces, RoutedByIndexThenAsRoutedChosenByAddress) {
    const struct {
        const char* name;
        std::uint32_t interfaceAddress;
        unsigned long routedIndex;
        std::vector<std::uint32_t> forms;
    } cases[] = {
        {"routed to index 7", 0, 7, {7, 0}},
        {"routed to index 1", 0, 1, {1, 0}},
        {"routed to the largest index the form holds", 0, 0xFFFFFF, {0xFFFFFF, 0}},
        {"routed to an index the form cannot hold", 0, 0x1000000, {0}},
        {"routed, index unknown", 0, 0, {0}},
        {"a chosen interface", 0x0A000003, 0, {0x0A000003}},
        {"a chosen interface, an index given", 0x0A000003, 7, {0x0A000003}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DropForms forms = DropInterfaces(c.interfaceAddress, c.routedIndex);
        EXPECT_EQ(c.forms, std::vector<std::uint32_t>(forms.values, forms.values + forms.count));
    }
}

} // namespace
