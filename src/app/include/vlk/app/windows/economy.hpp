#pragma once
// What the economy windows of the bottom bar (bank, stock market, subsidiaries, growth, report and
// sales bar) offer besides their factories, which the registry declares: the memories that keep
// a player's choices between openings within one game, and small text helpers.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <vlk/texts/texts.hpp>

namespace vlk::app {

// The three-letter month name (month 1..12) in the language; "???" outside 1..12.
std::string_view month_name(Language language, int month);
// A due date packed as (year << 16) | (month << 8) | day, as the bank prints it: "Y 003 APR 01"
// in English, "01 APR J 003" in German.
std::string due_text(Language language, std::uint32_t due);
// A stored name of 20 bytes: the bytes up to the first zero byte, trailing blanks removed.
std::string name_of(const std::array<std::uint8_t, 20>& field);

namespace factory {
// Forgets the amount the bank window remembers.
void reset_bank_memory();
// Forgets the stock market window's list position, mode and quantities.
void reset_stock_memory();
}  // namespace factory

}  // namespace vlk::app
