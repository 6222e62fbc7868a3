#pragma once

/** Counts heap allocations and releases, on every thread, while a Scope is alive. Linking
    AllocationCounter.cpp into an executable replaces the global operator new and delete.
*/
namespace AllocationCounter
{
class Scope
{
public:
    Scope();
    ~Scope();

    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;

    /** Allocations plus releases since the scope began. */
    long heapCalls() const;
};
} // namespace AllocationCounter
