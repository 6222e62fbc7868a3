#pragma once

#include <atomic>
#include <cmath>

/** Hands one setting from whichever thread sets it to the thread that prepares and processes the
    unit, without locks or allocation.

    Any thread may post at any moment; only the latest value is kept, so several posts between two
    blocks arrive as the last of them. The unit's own thread collects the value at the start of its
    next block (or in prepare), which is where the setting takes effect.

    A value that is not a finite number is no setting at all: it is dropped, and the unit keeps the
    one it had. Hosts and upstream code do hand over NaN and infinities, and no unit can do
    anything sound with them.
*/
template <typename Value>
class SettingMailbox final
{
public:
    explicit SettingMailbox (Value initialValue) noexcept
        : latest (initialValue)
    {
    }

    /** Posts a new value and returns true, or drops a value that is not finite and returns false;
        callable from any thread.
    */
    bool post (Value value) noexcept
    {
        if (! std::isfinite (value))
            return false;

        latest.store (value);
        hasNews.store (true);
        return true;
    }

    /** The value last accepted, or the initial value; callable from any thread. */
    Value latestValue() const noexcept { return latest.load(); }

    /** Calls apply with the latest value if one was posted since the last collect or discard, and
        returns whether it did. Only the unit's own thread may collect.
    */
    template <typename Apply>
    bool collect (Apply&& apply)
    {
        if (! hasNews.exchange (false))
            return false;

        apply (latest.load());
        return true;
    }

    /** Forgets a value that has not been collected yet; latestValue still reports it. */
    void discard() noexcept { hasNews.store (false); }

private:
    static_assert (std::atomic<Value>::is_always_lock_free, "a setting must cross threads without a lock");

    std::atomic<Value> latest;
    std::atomic<bool> hasNews { false };
};
