/*
 * Turns tables of German text, written in UTF-8, into the strings and record files that the game
 * reads. Texts pass through one conversion to the game's code page. The lookup functions then
 * serve single texts by number, and the file builders call them for 0 up to the record count and
 * pack the results into records of fixed size. A number out of range or a text found too long for
 * its place throws, so building the files also checks the tables. The tables are constant and each
 * call builds its result anew, so the functions may be called in any order.
 */
#include "texts.hpp"

#include <array>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <vlk/core/format.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/ui/fixtures.hpp>
#include <vlk/ui/message.hpp>

namespace vlk::content::fixtures::texts {

namespace {

// The messages by number, as the game asks for them: the bank's and the stock exchange's closed
// days and hours (1 to 8, by day type and office hours), the site manager's refusals, the
// broker's remarks on the market (21 to 29), the advisor's warnings and annual verdicts (109 to
// 111), the learning game's refusals (120, 121) and the lines spoken over the news pages (141 to
// 169).
const std::map<unsigned, std::string_view>& known_dialogues() {
  // Built once, on the first call, and shared by reference after that; the views point at string
  // literals, so they stay valid. Numbers may be left out: a missing one, such as 10, gets a
  // general remark in dialogue(). A number entered twice would keep its first text and drop the
  // second without an error.
  static const std::map<unsigned, std::string_view> kTexts{
      {0, "GUTEN TAG, CHEF! WAS KANN ICH FÜR SIE TUN?"},
      {1, "HEUTE IST SONNTAG. DIE SCHALTER BLEIBEN GESCHLOSSEN."},
      {2, "HEUTE IST FEIERTAG. DIE SCHALTER BLEIBEN GESCHLOSSEN."},
      {3, "HEUTE WIRD GESTREIKT. DIE SCHALTER BLEIBEN GESCHLOSSEN."},
      {4, "ZWISCHEN DEN JAHREN SIND DIE SCHALTER GESCHLOSSEN."},
      {5, "HEUTE IST BETRIEBSAUSFLUG. DIE SCHALTER SIND ZU."},
      {6, "AM SAMSTAG SIND DIE SCHALTER ZU. KOMMEN SIE AM MONTAG WIEDER."},
      {7, "FEIERABEND! DIE SCHALTER SIND SCHON ZU. BITTE MORGEN WIEDERKOMMEN."},
      {8, "SIE SIND ZU FRÜH. DIE SCHALTER ÖFFNEN ERST SPÄTER AM MORGEN."},
      {9, "EIN KREDIT WIRD BALD FÄLLIG. SORGEN SIE FÜR GENUG GELD IN DER KASSE!"},
      {11, "VON DIESER FIRMA BESITZEN WIR KEINE AKTIEN, DIE WIR VERKAUFEN KÖNNTEN."},
      {12, "DAFÜR REICHT DAS GELD IN DER KASSE NICHT."},
      {13, "ZUR ZEIT WERDEN KEINE AKTIEN DIESER FIRMA ANGEBOTEN."},
      {14, "DER BESITZER WILL DIESE FILIALE NICHT VERKAUFEN."},
      {15, "WIR HABEN SCHON SO VIELE FILIALEN, WIE WIR FÜHREN KÖNNEN."},
      {21, "DIE KURSE ZIEHEN AN. AN DER BÖRSE BEGINNT EIN AUFSCHWUNG."},
      {23, "DIE KURSE STEHEN SEHR HOCH. JETZT KANN SICH EIN VERKAUF LOHNEN."},
      {24, "DIE KURSE FALLEN. DIE ANLEGER AN DER BÖRSE WERDEN NERVÖS."},
      {25, "DIE WIRTSCHAFT LAHMT. AN DER BÖRSE HÄLT MAN SICH ZURÜCK."},
      {26, "DIE KURSE SIND GANZ UNTEN. SO BILLIG WAREN AKTIEN LANGE NICHT."},
      {27, "DER AUFSCHWUNG HÄLT AN. ALLE WOLLEN JETZT AKTIEN KAUFEN."},
      {28, "DIE KURSE SIND ZU SCHNELL GESTIEGEN. ICH FÜRCHTE EINEN EINBRUCH."},
      {29, "DER KURSSTURZ GEHT WEITER! AN DER BÖRSE HERRSCHT PANIK."},
      {37, "ES FEHLT AN BAUMATERIAL. SCHAFFEN SIE ERST MATERIAL HERAN."},
      {40, "HIER IST NICHTS, WAS WIR ABREISSEN ODER ANSCHLIESSEN KÖNNTEN."},
      {46, "HIER STEHT KEINE FILIALE, DIE WIR KAUFEN KÖNNTEN."},
      {51, "DIE LISTE DER BAHNHÖFE IST VOLL. MEHR KÖNNEN WIR NICHT VERWALTEN."},
      {52, "DIE LISTE DER HALTESTELLEN IST VOLL. MEHR GEHEN NICHT."},
      {53, "CHEF, DIE KASSE WIRD KNAPP. BITTE BAUEN SIE JETZT SPARSAM!"},
      {57, "HIER NICHT MÖGLICH. BITTE SUCHEN SIE EINE ANDERE STELLE AUS."},
      {72, "HIER ENDET KEIN GLEIS, AN DAS WIR ANSCHLIESSEN KÖNNTEN."},
      {73, "HIER ENDET KEINE STRASSE, AN DIE WIR ANSCHLIESSEN KÖNNTEN."},
      {74, "AUF DIESEM HANG LIEGT SCHON EINE RAMPE."},
      {75, "ÜBER DIESER STELLE VERLÄUFT SCHON EIN GLEIS."},
      {76, "HIER IST KEIN HANG FÜR EINE GLEISRAMPE."},
      {77, "HIER IST KEIN HANG FÜR EINE STRASSENRAMPE."},
      {78, "DAFÜR IST HIER NICHT GENUG PLATZ."},
      {79, "AN DIESER STELLE STEHT SCHON ETWAS IM WEG."},
      {88, "SO VIEL KÖNNEN WIR IHNEN LEIDER NICHT LEIHEN."},
      {89, "BITTE STELLEN SIE ZUERST EINE ZAHL GRÖSSER ALS NULL EIN."},
      {90, "MIT SO VIEL GELD IN DER KASSE BEKOMMEN SIE VON UNS KEINEN KREDIT."},
      {91, "SO VIELE AKTIEN DIESER FIRMA BESITZEN WIR NICHT."},
      {92, "DIESES GEBÄUDE BRAUCHT EINEN PLATZ AM WASSER."},
      {95, "HIER GIBT ES KEINEN HANG FÜR EINE SKIPISTE."},
      {96, "DER BODEN UNTER DIESER STELLE IST SCHON BELEGT."},
      {97, "AUF DIESER BAHNSTEIGREIHE KANN KEINE SCHWEBEBAHN FAHREN."},
      {99, "HIER STEHT GERADE EIN FAHRZEUG IM WEG."},
      {100, "SO HOCH KÖNNEN WIR NICHT BAUEN."},
      {109, "DAS JAHR SCHLIESST MIT VERLUST. WIR MÜSSEN SPAREN ODER MEHR EINNEHMEN."},
      {110, "EIN GUTES JAHR! WIR HABEN ORDENTLICH GEWINN GEMACHT."},
      {111, "DAS JAHR BRACHTE NUR WENIG GEWINN. DA IST NOCH MEHR DRIN."},
      {117, "EINEN FLUGHAFEN HAT DIESE GEGEND SCHON."},
      {118, "MEHR HÄFEN KÖNNEN WIR NICHT BAUEN."},
      {119, "HIER KANN KEIN WEITERES STOCKWERK ENTSTEHEN."},
      {120, "IM LERNSPIEL GIBT ES DIESES WERKZEUG NOCH NICHT."},
      {121, "DAS KOMMT SPÄTER. IM LERNSPIEL GEHT ES ERST UM DIE GRUNDLAGEN."},
      {124, "DIESE STELLE IST NICHT FREI."},
      {141, "DIE ZEITUNG MELDET EIN WICHTIGES EREIGNIS IN DER STADT."},
      {142, "EINE NACHRICHT AUS DER WIRTSCHAFT. DAS KANN UNS BETREFFEN."},
      {143, "DIE ZEITUNG BERICHTET ÜBER DIE KONKURRENZ."},
      {144, "DIE BEHÖRDEN HABEN UNS IM BLICK. VORSICHT BEI GROSSEN GESCHÄFTEN!"},
      {145, "EINE GUTE NACHRICHT FÜR UNSERE AKTIONÄRE!"},
      {146, "EINE SCHLECHTE NACHRICHT FÜR UNSERE AKTIONÄRE."},
      {147, "NEUES VON DER BÖRSE. BEHALTEN SIE DIE KURSE IM AUGE."},
      {148, "DIE GESCHICHTE GEHT WEITER. DIE ZEITUNG BLEIBT DRAN."},
      {149, "DIE STADT WÄCHST. MEHR LEUTE BRAUCHEN MEHR VERKEHR."},
      {150, "DAS WETTER MACHT DEM VERKEHR ZU SCHAFFEN."},
      {151, "EIN GROSSES FEST IN DER STADT. VIELE FAHRGÄSTE SIND UNTERWEGS."},
      {152, "EIN UNGLÜCK IN DER STADT. HOFFENTLICH TRIFFT ES UNS NICHT."},
      {153, "EIN SPORTEREIGNIS LOCKT BESUCHER IN DIE STADT."},
      {154, "DER FREMDENVERKEHR BLÜHT. DAS BRINGT FAHRGÄSTE UND UMSATZ."},
      {155, "DIE STADT PLANT NEUE BAUTEN. DAS KÖNNTE UNS NÜTZEN."},
      {156, "DIE PREISE STEIGEN. AUCH UNSERE KOSTEN WERDEN WACHSEN."},
      {157, "EINE MELDUNG AUS DER STADT, DIE UNSER GESCHÄFT BERÜHREN KANN."},
      {158, "DIE ZEITUNG SCHREIBT ÜBER UNSERE FIRMA. DAS MERKEN SICH DIE LEUTE."},
      {159, "DAS WETTER SCHLÄGT UM. AUF DEN STRECKEN WIRD ES SCHWIERIG."},
      {160, "SCHLECHTE NACHRICHTEN FÜR UNSERE FIRMA. DAS DRÜCKT AUF DEN KURS."},
      {161, "EINE BRANCHE BOOMT. MIT IHREN AKTIEN LÄSST SICH JETZT VERDIENEN."},
      {162, "UNSER GROSSER AKTIENVERKAUF HAT SICH HERUMGESPROCHEN."},
      {163, "DIE STADT FEIERT. ÜBERALL SIND MENSCHEN UNTERWEGS."},
      {164, "EIN NEUES JAHRZEHNT BEGINNT. DIE STADT SCHAUT NACH VORN."},
      {165, "EINE NEUE ERFINDUNG MACHT VON SICH REDEN."},
      {166, "DIE ERMITTLUNGEN GEHEN WEITER. DAS KANN TEUER WERDEN."},
      {167, "DIE SACHE IST AUSGESTANDEN. ENDLICH KEHRT WIEDER RUHE EIN."},
      {168, "DIE ZINSEN ÄNDERN SICH. DAS BETRIFFT UNSERE KREDITE."},
      {169, "EIN GROSSAUFTRAG FÜR DIE STADT. DA KÖNNEN WIR MITVERDIENEN."},
      {207, "DIESE ART VON FILIALE STEHT NICHT ZUM VERKAUF."},
      {209, "UNSERE BAULISTE IST FAST VOLL. IM MOMENT GEHT NICHTS MEHR."},
  };
  return kTexts;
}

// Remarks for the numbers no screen of the game asks for, so that a message of any number reads
// as a sentence.
constexpr std::array<std::string_view, 8> kRemarks{
    "ALLES LÄUFT NACH PLAN, CHEF.",
    "ICH HABE ES NOTIERT. WIR BLEIBEN DRAN.",
    "DAS SOLLTEN WIR UNS GENAUER ANSEHEN.",
    "GUTE ARBEIT! MACHEN SIE WEITER SO.",
    "IN DER STADT REDEN DIE LEUTE ÜBER UNSERE BAHN.",
    "BEHALTEN SIE DIE KASSE IM AUGE, CHEF.",
    "DIE KONKURRENZ SCHLÄFT NICHT.",
    "EIN NEUER TAG, NEUE AUFGABEN.",
};

// The speakers the game names: the treasurer (0), the site manager (20), the planner of the
// super projects (22), the operations manager (23), the three bankers by the size of the loans
// (28 to 30), the broker and the head of the exchange (31, 32), the advisor (33) and the
// secretary who reads the news and the greetings (35).
const std::map<unsigned, std::string_view>& known_speakers() {
  // These names take precedence over the ones speaker() makes up. Without its entry here, speaker
  // 20 would become title 20 % 10 = 0 with surname 20 % 12 = 8, "STADTRAT KRÜGER", instead of the
  // site manager.
  static const std::map<unsigned, std::string_view> kNames{
      {0, "KASSENWART FELDMANN"},  {20, "BAULEITER KRAMER"},   {22, "PLANERIN DR. WEISS"},
      {23, "BETRIEBSLEITER ROTH"}, {28, "BANKIER SCHULZE"},    {29, "FILIALDIREKTOR LANG"},
      {30, "BANKDIREKTOR VOGT"},   {31, "MAKLER LINDNER"},     {32, "BÖRSENCHEF ADLER"},
      {33, "BERATER HARTMANN"},    {35, "SEKRETÄRIN MEIER"},
  };
  return kNames;
}

// Ten titles and twelve surnames are stepped through together by the speaker number, so a pair
// comes back only after 60 numbers, their least common multiple: speakers 1 and 61 are both
// "INGENIEURIN KESSLER". The count of ten also matches the portrait digit in speaker_file(), which
// keeps each made-up title with one portrait number.
constexpr std::array<std::string_view, 10> kTitles{"STADTRAT",  "INGENIEURIN", "FAHRDIENSTLEITER", "REPORTERIN",
                                                   "BÜRGERMEISTER", "LOKFÜHRER", "SCHAFFNERIN", "ARCHITEKT",
                                                   "NOTAR", "VERMESSERIN"};
constexpr std::array<std::string_view, 12> kSurnames{"BRANDT", "KESSLER", "WINTER", "HOLM",  "FRANKE", "ZIEGLER",
                                                     "OSTMANN", "BAUER", "KRÜGER", "LORENZ", "SEIDEL", "PETERS"};

// The position is the company number, so reordering renames companies. The array size is fixed by
// kCompanies: one name too many does not compile, but one too few would leave an empty name at the
// end without a warning. Names can have at most eight characters, which brand_file() checks.
constexpr std::array<std::string_view, kCompanies> kCompanyNames{
    "TARVO",  "ALVERA", "BRUMAG", "CELDRA", "DRAVOX", "ELMSTA", "FORNIX", "GRALTEC", "HOLVIK",
    "ISKRON", "JADORA", "KELMAR", "LORVAT", "MONTRA", "NERIX",  "OBLAN",  "PRAVIT",  "QUELLA",
    "RONDAG", "SILVOR", "TEMBRA", "ULMAX",  "VARNO",  "WELKA",  "XANTOR", "YPSOLA",  "ZORDAG",
    "AUREL",  "BALTIX", "CORVIN", "DUNAR",  "ESKON",  "FELBRA", "GIRMO",  "HEXOR",   "INVAL"};

// Length checks belong after this step, not before it: an umlaut takes two bytes in the UTF-8
// literals, so the source length can differ from the length of the game text.
std::string game(std::string_view utf8) { return formats::utf8_to_game_text(utf8); }

}  // namespace

// A known message wins; other numbers take a remark by remainder, so the same number gives the
// same text on each call. Message 10 has no entry and gets remark 10 % 8 = 2, "DAS SOLLTEN WIR UNS
// GENAUER ANSEHEN."
std::string dialogue(unsigned n) {
  // This check comes before the lookup because the remainder below would otherwise give a
  // plausible remark for any number, however large.
  if (n >= kDialogues) throw std::out_of_range(fmt::format("dialogue {} of {}", n, kDialogues));
  const auto& known = known_dialogues();
  const auto it = known.find(n);
  const std::string text = game(it != known.end() ? it->second : kRemarks[n % kRemarks.size()]);
  // Known texts and remarks are both tested here in their converted form. As dialogue_file() asks
  // for every number, a new text that is too long stops the whole file from being built.
  if (!ui::message_record_fits(text)) throw std::logic_error(fmt::format("dialogue {} does not fit the box", n));
  return text;
}

std::string speaker(unsigned n) {
  if (n >= kSpeakers) throw std::out_of_range(fmt::format("speaker {} of {}", n, kSpeakers));
  const auto& known = known_speakers();
  if (const auto it = known.find(n); it != known.end()) return game(it->second);
  // Speaker 13, for example, takes title 3 and surname 1: "REPORTERIN KESSLER".
  return game(fmt::format("{} {}", kTitles[n % kTitles.size()], kSurnames[n % kSurnames.size()]));
}

// The length of the name is not tested here but in brand_file(), where the record size matters.
std::string company(unsigned k) {
  if (k >= kCompanies) throw std::out_of_range(fmt::format("company {} of {}", k, kCompanies));
  return game(kCompanyNames[k]);
}

std::map<std::uint16_t, std::string> program_texts() {
  struct Text {
    std::uint16_t at;
    std::uint16_t room;  // bytes up to the next text, its zero included
    std::string_view text;
  };
  // Where two entries are neighbours in the program file, the offset plus the room gives the next
  // offset: 0x3222 + 0x37 = 0x3259. A wrong room would let a text run into the one after it, so
  // change offset and room together.
  static constexpr std::array<Text, 10> kTexts{{
      {0x3222, 0x37, "FROHE WEIHNACHTEN UND GUTE GESCHÄFTE!"},
      {0x3259, 0x27, "PROSIT NEUJAHR! AUF EIN GUTES JAHR!"},
      {0x52D3, 0x5D, "WILLKOMMEN, CHEF! DIE STADT WARTET AUF IHRE BAHN. VIEL ERFOLG!"},
      {0x5884, 0x37, "ACHTUNG! JEMAND KAUFT UNSERE AKTIEN AUF."},
      {0x58BB, 0x67, "EINMALIGE GELEGENHEIT: KAUFANGEBOT FÜR %s-AKTIEN!"},
      {0x5922, 0x40, "ACHTUNG: UNS WERDEN NUR %s AKTIEN ANGEBOTEN."},
      {0x5B86, 0x36, "GLÜCKWUNSCH! DIE KASSE HAT %ld MRD. ERREICHT!"},
      {0x5BBC, 0x6A, "GLÜCKWUNSCH! UNSER STRECKENNETZ HAT SCHON %ld ABSCHNITTE!"},
      {0x5C26, 0x43, "DIE BANK IST BIS AUF WEITERES GESCHLOSSEN."},
      {0x5C69, 0x2F, "MEHR ALS FÜNF KREDITE GIBT DIE BANK NICHT."},
  }};
  std::map<std::uint16_t, std::string> out;
  for (const Text& t : kTexts) {
    // The placeholders the game fills ("%s", "%ld") keep their small letters: the conversion to
    // the code page makes every letter a capital.
    std::string text = game(t.text);
    // Capital and small forms have equal length, so the swap does not move the rest of the text.
    // Only the first match of each placeholder is restored, which is enough while a text holds no
    // placeholder twice. The first pair spells out its type so that the compiler can deduce the
    // list's element type.
    for (const auto& [capital, small] : {std::pair<std::string_view, std::string_view>{"%LD", "%ld"}, {"%S", "%s"}}) {
      if (const std::size_t at = text.find(capital); at != std::string::npos) text.replace(at, capital.size(), small);
    }
    // The extra byte is the terminating zero. The New Year wish has 35 characters and needs 36
    // bytes of its 0x27 = 39. The size counted is that of the text with its placeholders, not of
    // the text once they are filled in.
    if (text.size() + 1 > t.room) throw std::logic_error(fmt::format("program text at {:#06x} is too long", t.at));
    out[t.at] = std::move(text);
  }
  return out;
}

std::vector<std::string> weekday_names() {
  std::vector<std::string> out;
  // The full stop brings the two-letter abbreviations to the three characters that a clock name
  // has.
  for (const std::string_view d : {"MO.", "DI.", "MI.", "DO.", "FR.", "SA.", "SO."}) out.push_back(game(d));
  return out;
}

std::vector<std::string> month_names() {
  std::vector<std::string> out;
  for (const std::string_view m : {"JAN", "FEB", "MÄR", "APR", "MAI", "JUN", "JUL", "AUG", "SEP", "OKT", "NOV", "DEZ"})
    out.push_back(game(m));
  return out;
}

VehicleTexts vehicle_texts() {
  VehicleTexts t;
  // Converts a list and keeps its order. The results carry no keys, so a text's position is its
  // meaning, and a new entry must not shift those behind it.
  const auto all = [](std::initializer_list<std::string_view> texts) {
    std::vector<std::string> out;
    for (const std::string_view text : texts) out.push_back(game(text));
    return out;
  };
  // Pushes exactly one name and one type per pass, so that the index in both lists is the model
  // number. The bounds of the groups are the same as in add_playable_tables(), which sets
  // capacities and prices; move them together. Examples: 10 is "RB10", 11 "RE11", 21 "IC21", 43
  // "BUS43".
  for (unsigned m = 0; m <= 52; ++m) {
    // The dash stays for model 0, no vehicle, which still needs an entry to keep model 1 at index
    // 1.
    std::string name = "-";
    std::string type = "-";
    if (m >= 1 && m <= 30) {
      name = fmt::format("{}{}", m <= 10 ? "RB" : m <= 20 ? "RE" : "IC", m);
      type = "ZUG";
    } else if (m == 31 || m == 32) {
      name = fmt::format("MONO{}", m);
      type = "SCHWEBE";
    } else if (m >= 33 && m <= 42) {
      name = fmt::format("GZ{}", m);
      type = "GÜTER";
    } else if (m >= 43) {
      name = fmt::format("BUS{}", m);
      type = "BUS";
    }
    t.model.push_back(game(name));
    t.type.push_back(game(type));
  }
  t.state = all({"-", "GEKAUFT", "FÄHRT", "HALT", "PAUSE", "WARTET", "BLOCK", "DEPOT"});
  t.speed = all({"HOCH", "MITTEL", "GERING"});
  t.label = all({"TYP", "TEMPO", "LAGE", "PERS.", "LAST", "KOST.", "ERLÖS"});
  t.stop = all({"BAHNHOF", "HALTESTELLE"});
  // The grid titles are drawn 42 pixels left of the grid's middle: ten characters, centred. The
  // load kinds fill a box of 80 pixels: ten characters at most.
  t.kind = all({"   ZÜGE", "  BUSSE", "PERS.-ZUG", "GÜTERZUG", "BUS", "HÄNGEBAHN", "KEINES"});
  return t;
}

std::vector<std::uint8_t> dialogue_file() {
  // The record's last prefix digit picks the portrait's variant: the two variants alternate.
  std::vector<ui::fixtures::MessageSpec> records;
  // The records go in without gaps from 0, since a record's place in the file is its message
  // number.
  for (unsigned i = 0; i < kDialogues; ++i) records.push_back({i % 2, dialogue(i)});
  return ui::fixtures::message_file(records, 82);
}

std::vector<std::uint8_t> speaker_file() {
  // The prefix is the portrait: the speaker number's last digit, so that twenty portrait
  // pictures (ten portraits in two variants) serve every speaker.
  std::vector<ui::fixtures::MessageSpec> records;
  // For made-up names the prefix equals the title's index: speakers 1, 11 and 21 are each an
  // "INGENIEURIN" and share prefix 1. Changing the number of titles would break that pairing.
  for (unsigned i = 0; i < kSpeakers; ++i) records.push_back({i % 10, speaker(i)});
  return ui::fixtures::message_file(records, 36);
}

std::vector<std::uint8_t> brand_file() {
  // Filling with zeros first supplies each name's terminator and the unused rest of its record, as
  // only the letters are copied in. The file has 36 * 9 = 324 bytes.
  std::vector<std::uint8_t> bytes(kCompanies * kBrandRecord, 0);
  for (unsigned k = 0; k < kCompanies; ++k) {
    const std::string name = company(k);
    // A name of nine characters would fill its record and leave no terminating zero, hence the
    // test for equality as well. "BRUMAG", company 2, starts at byte 18 and leaves bytes 24 to 26
    // zero.
    if (name.size() >= kBrandRecord) throw std::logic_error(fmt::format("company name {} is too long", name));
    std::copy(name.begin(), name.end(), bytes.begin() + k * kBrandRecord);
  }
  return bytes;
}

}  // namespace vlk::content::fixtures::texts
