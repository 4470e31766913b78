// Owner of memory that an interface hands out from the COM task allocator (a CAUUID's array,
// a name string): freed with CoTaskMemFree, once.
#pragma once

#include <objbase.h>

#include "Handles.h"

template <class T> struct TaskMemoryTraits {
    using Handle = T*;
    static T* Invalid() { return nullptr; }
    static void Close(T* memory) { CoTaskMemFree(memory); }
};

template <class T> using TaskMemory = UniqueOwner<TaskMemoryTraits<T>>;
