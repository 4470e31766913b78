// Names the case that touched a guard page. An access violation inside a watched guard while
// a case is under way prints the entry, the case and where it hit, then ends the process with
// a failure: nothing after an overrun can be trusted. Faults outside the watched guards, or
// while no case runs (the platform probing memory on purpose), pass on untouched.
#pragma once

#include <cstddef>

struct FaultContext {
    const char* entry = nullptr; // the plug-in entry being called
    const char* shape = nullptr;
    int index = 0;
    std::size_t length = 0; // of the address text
};

namespace FaultReport {

// Installs the handler once; at most a few ranges are watched.
void Watch(const char* name, const char* begin, const char* end);

// Marks a case as under way for the scope's lifetime.
class Scope {
public:
    explicit Scope(const FaultContext& context);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

} // namespace FaultReport
