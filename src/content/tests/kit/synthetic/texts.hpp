#pragma once
// The made-up German texts of the synthetic edition that the game reads from its data files: the
// dialogue messages (DIALH.TXT), the speakers' names and portraits (PNAME.TXT), the listed
// companies of the stock exchange (BRAND.DAT), and the texts and clock names of the program file.
// Every text is in the game's code page.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vlk::content::fixtures::texts {

// The number of dialogue records: the highest message number the game asks for is 209.
inline constexpr unsigned kDialogues = 220;
// The number of speaker records.
inline constexpr unsigned kSpeakers = 120;
// The number of listed companies and the bytes of one BRAND.DAT record (a name of up to eight
// characters and its terminating zero).
inline constexpr unsigned kCompanies = 36;
inline constexpr unsigned kBrandRecord = 9;

// The text of dialogue record n (0 <= n < kDialogues), in game text.
std::string dialogue(unsigned n);
// The name of speaker n (0 <= n < kSpeakers), in game text.
std::string speaker(unsigned n);
// The name of company k (0 <= k < kCompanies), in game text; company 0 is the player's.
std::string company(unsigned k);

// The program file's texts by their data-segment offset (the greeting, the holiday wishes, the
// milestones, the stock exchange's and the bank's notes), in game text; each fits the room up to
// the next text.
std::map<std::uint16_t, std::string> program_texts();
// The weekday names (Monday first, as the calendar counts them) and the month names, three
// characters each, in game text.
std::vector<std::string> weekday_names();
std::vector<std::string> month_names();

// The vehicle texts of the program file, in game text: the names and kinds of the 53 models (0 for
// no vehicle; 1..30 passenger trains, 31 and 32 monorails, 33..42 goods trains, 43..52 buses), the
// eight states, three speeds, seven labels of the vehicle panels (five characters at most: the
// value follows 41 pixels to the right), the titles of a station and a bus stop, and the seven
// titles of the purchase grids and the loads.
struct VehicleTexts {
  std::vector<std::string> model, type, state, speed, label, stop, kind;
};
VehicleTexts vehicle_texts();

// The bytes of DIALH.TXT (82-byte records), PNAME.TXT (36-byte records) and BRAND.DAT.
std::vector<std::uint8_t> dialogue_file();
std::vector<std::uint8_t> speaker_file();
std::vector<std::uint8_t> brand_file();

}  // namespace vlk::content::fixtures::texts
