#include "Registration.h"

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace
{
/** The console output, followed by a table of every comparison's ratio against its bar and the
    heap calls the measured side made.
*/
class SummaryReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            const auto repeated = run.repetitions > 1;
            const auto isMedian = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || (repeated ? ! isMedian : run.run_type != Run::RT_Iteration))
                continue;

            Row row;
            row.name = run.run_name.function_name;
            for (const auto& [key, counter] : run.counters)
                row.counters[key] = counter.value;
            rows.push_back (row);
        }
    }

    /** Prints the table; returns whether every bar was met and no measured side touched the heap. */
    bool printSummary (std::ostream& out) const
    {
        int barsMet = 0, bars = 0;
        double heapCalls = 0.0;

        out << "\nSummary: ratio = median over batches of measured time / reference time.\n"
            << "  Unit/*: unit / its bare JUCE processors (bar 1.10). Processor/*: processBlock / the five units alone (bar 1.05).\n"
            << "  Setters/*, Automation/*: with a setting change before every block / without (no bar; extra = cost per block).\n"
            << "  heap = allocations + releases by the measured side while timed.\n\n";
        out << std::left << std::setw (52) << "case" << std::right << std::setw (10) << "ns/frame" << std::setw (10) << "ref" << std::setw (8)
            << "ratio" << std::setw (8) << "bar" << std::setw (14) << "extra ns/blk" << std::setw (7) << "heap"
            << "\n";

        for (const auto& row : rows)
        {
            const auto bar = row.get ("bar");
            const auto ratio = row.get ("ratio");
            heapCalls += row.get ("heap");

            std::string verdict;
            if (bar > 0.0)
            {
                ++bars;
                const auto met = ratio <= bar;
                barsMet += met ? 1 : 0;
                verdict = met ? "  met" : "  MISSED";
            }

            out << std::left << std::setw (52) << row.name << std::right << std::fixed << std::setprecision (2) << std::setw (10)
                << row.get ("ns/frame") << std::setw (10) << row.get ("ref_ns/frame") << std::setprecision (3) << std::setw (8) << ratio
                << std::setw (8);
            if (bar > 0.0)
                out << std::setprecision (2) << bar;
            else
                out << "-";
            out << std::setprecision (0) << std::setw (14) << row.get ("extra_ns/block") << std::setw (7) << row.get ("heap") << verdict
                << "\n";
        }

        out << "\nBars met: " << barsMet << " of " << bars << "; heap calls by measured sides: " << heapCalls << "\n";
        // A count held in a double: exactly none is meant (std::equal_to, without -Wfloat-equal).
        return barsMet == bars && std::equal_to<double>() (heapCalls, 0.0);
    }

private:
    struct Row
    {
        std::string name;
        std::map<std::string, double> counters;

        double get (const std::string& key) const
        {
            const auto found = counters.find (key);
            return found == counters.end() ? 0.0 : found->second;
        }
    };

    std::vector<Row> rows;
};

/** Sends standard error to /dev/null while alive. The delay unit writes a debug line to it on
    every amount change, which the automation cases make thousands of times a second.
*/
class QuietStandardError
{
public:
    QuietStandardError()
        : saved (dup (STDERR_FILENO))
    {
        std::fflush (stderr);
        if (const auto devNull = open ("/dev/null", O_WRONLY); devNull >= 0)
        {
            dup2 (devNull, STDERR_FILENO);
            close (devNull);
        }
    }

    ~QuietStandardError()
    {
        std::fflush (stderr);
        if (saved >= 0)
        {
            dup2 (saved, STDERR_FILENO);
            close (saved);
        }
    }

    QuietStandardError (const QuietStandardError&) = delete;
    QuietStandardError& operator= (const QuietStandardError&) = delete;

private:
    int saved;
};
} // namespace

int main (int argc, char** argv)
{
    // The processor's parameter state needs JUCE's message machinery.
    juce::ScopedJuceInitialiser_GUI juce;

    registerUnitBenchmarks();
    registerProcessorBenchmarks();

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    SummaryReporter reporter;
    {
        QuietStandardError quiet;
        benchmark::RunSpecifiedBenchmarks (&reporter);
    }
    benchmark::Shutdown();

    reporter.printSummary (std::cout);

    // Timings on a shared machine are no pass or fail: the summary says which bars were met.
    return 0;
}
