/*
 * Declares one run overload per command type, so the type of the command record alone picks its
 * handler, and refusals come back in the Result.
 */
#pragma once
// The handlers of the bank, stock market, subsidiary, report and growth windows' commands.
#include <vlk/sim/commands/execute.hpp>

namespace vlk::sim::cmd {

// Handlers that have no use for free still take it, so that every overload here can be called in
// the same way.
Result run(const BankOpen& command, const Target& target, bool free);
Result run(const LoanTake& command, const Target& target, bool free);
Result run(const LoanRepay& command, const Target& target, bool free);
Result run(const SharesBuy& command, const Target& target, bool free);
Result run(const SharesSell& command, const Target& target, bool free);
Result run(const StockOpen& command, const Target& target, bool free);
Result run(const StockClose& command, const Target& target, bool free);
Result run(const ReportOpen& command, const Target& target, bool free);
Result run(const SubsidiaryMarketOpen& command, const Target& target, bool free);
Result run(const SubsidiaryBuy& command, const Target& target, bool free);
Result run(const SubsidiarySell& command, const Target& target, bool free);
Result run(const GrowthOpen& command, const Target& target, bool free);

}  // namespace vlk::sim::cmd
