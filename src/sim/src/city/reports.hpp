#pragma once
// The city's reports that are logged once per run (and kind) rather than on every call, so that a
// damaged save or a missing generator cannot flood the log from the hourly jobs.
namespace vlk::sim::city::detail {

enum class Report : unsigned { rr_unattached = 0, block_byte = 1 };

// True the first time a kind is reported (since the start or the last reset_reports).
bool first_report(Report kind) noexcept;

}  // namespace vlk::sim::city::detail
