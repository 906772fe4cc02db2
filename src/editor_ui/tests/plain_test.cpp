/*
 * Pins the exact German and English texts that the editor shows for refusals, cell labels, file
 * problems, scenario options and export notes. Most tests build an input by hand, pass it to a
 * text function and compare the whole string, so a changed word or full stop fails here. Refusal
 * tests fill an editor::Result through refused() and hand tables of them to expect_rows(). The
 * file tests first check the wording for given problems, then how such problems are derived from
 * read and write reports. The export test runs real exports, so it ties the translations to the
 * notes the editor actually writes.
 */
#include <vlk/editor_ui/plain.hpp>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <vlk/editor/export.hpp>
#include <vlk/testing/support.hpp>

#include "map_kit.hpp"

namespace vlk::editor_ui {
namespace {

using editor::CellInfo;
using editor::CellKind;
using editor::Refusal;
using editor::Surface;
using editor::SurfaceRefusal;
using Reason = sim::cmd::Reason;

// Sets the refusal, the message and two sim fields; whatever else editor::Result holds keeps its
// default. The default reason and code let rows about the editor's own refusals leave both out.
// The slope test needs two more sim fields and sets them on the returned value.
editor::Result refused(Refusal refusal, std::string message, Reason reason = Reason::none,
                       std::int32_t code = 0) {
  editor::Result r;
  r.refusal = refusal;
  r.message = std::move(message);
  r.sim.reason = reason;
  r.sim.code = code;
  return r;
}

// A result with the text expected for it in both languages. The texts are plain pointers, which is
// enough because the rows in these tests point at string literals, and those live as long as the
// program.
struct RefusalRow {
  editor::Result result;
  const char* de;
  const char* en;
};

// EXPECT_EQ rather than ASSERT_EQ lets the loop go on after a mismatch, so one run reports every
// wrong text of a table instead of the first.
void expect_rows(const std::vector<RefusalRow>& rows) {
  for (const RefusalRow& row : rows) {
    // A failure inside the loop would point at the same source line whatever the row, so this
    // label identifies the row by its input. The reason is printed as a number. The label leaves
    // out sim.message_a and message_b, so slope rows with the same command are told apart by the
    // expected text in the failure output.
    const std::string what = std::string(editor::refusal_name(row.result.refusal)) + " '" +
                             row.result.message + "' reason " +
                             std::to_string(static_cast<int>(row.result.sim.reason)) + " code " +
                             std::to_string(row.result.sim.code);
    EXPECT_EQ(plain_refusal(row.result, Lang::de), row.de) << what;
    EXPECT_EQ(plain_refusal(row.result, Lang::en), row.en) << what;
  }
}

// The texts are picked by searching the message, so the order of the searches is part of the
// behaviour. Two rows carry messages that fit two searches: "the roof would reach level 16; no
// tower here" must give the roof text, and "no tower here; outside the map" the tower text.
// Swapping either pair of tests in the library breaks these rows.
TEST(PlainRefusal, EditorRefusalsAndMessageTestsInOrder) {
  // Two rows share this pair: the pile message is found at the start of a message and also after a
  // prefix such as "x: ", and in the second case it wins over the occupied text.
  const char* de_piles = "Baumaterial nur auf eigenem Land oder einem Fabrikhof.";
  const char* en_piles = "Building material only on own land or a factory yard.";
  // Several refusals have a general text and a narrower one chosen by the message. An empty
  // table_full message gives "The table is full.", one that mentions the subsidiary table gives
  // the subsidiary text; a catalogue_full message about the unlimited catalogue likewise replaces
  // the general catalogue text. The last row uses a refusal value with no name: its message is
  // still searched, so "no tower here" gives the tower text. Refusal::none with an unrelated
  // message gives an empty string, because there is nothing to explain.
  expect_rows({
      // The pile message wins over any refusal, even none.
      {refused(Refusal::none, "piles lie only on own land"), de_piles, en_piles},
      {refused(Refusal::occupied, "x: piles lie only on own land"), de_piles, en_piles},
      {refused(Refusal::none, "some message"), "", ""},
      {refused(Refusal::not_in_editor, ""), "Im Editor nicht möglich.", "Not possible in the editor."},
      {refused(Refusal::catalogue_full, ""), "Kartenspeicher voll.", "The map's catalogue is full."},
      {refused(Refusal::table_full, "the subsidiary table holds 64"), "Filialtabelle voll.",
       "The subsidiary table is full."},
      {refused(Refusal::table_full, ""), "Tabelle voll.", "The table is full."},
      {refused(Refusal::occupied, "a track lies here"),
       "Hier liegt ein Gleis oder eine Straße. Erst abreißen.", "A track or road lies here. Demolish first."},
      {refused(Refusal::occupied, "station 3 stands here"),
       "Hier liegt ein Gleis oder eine Straße. Erst abreißen.", "A track or road lies here. Demolish first."},
      {refused(Refusal::occupied, "Track lies here"),  // case-sensitive
       "Hier steht ein Gebäude oder liegt ein Gleis. Erst abreißen.",
       "A building or track is in the way. Demolish first."},
      {refused(Refusal::terrain_conflict, ""), "Die Höhen lassen sich hier nicht verbinden.",
       "The heights cannot be joined here."},
      // invalid_argument: the first message test that matches.
      {refused(Refusal::invalid_argument, "the roof would reach level 16; no tower here"),
       "Hochhaus zu hoch für diese Stelle.", "The high-rise is too tall for this place."},
      {refused(Refusal::invalid_argument, "no tower here; outside the map"), "Hier ist kein Hochhaus.",
       "No high-rise here."},
      {refused(Refusal::invalid_argument, "portals only at the edge"), "Portale nur am Kartenrand.",
       "Portals only at the map edge."},
      {refused(Refusal::invalid_argument, "project 1: clear it first"),
       "Das Projekt ist schon gesetzt. Erst entfernen.", "The project is already set. Clear it first."},
      {refused(Refusal::invalid_argument, "project 0 is not empty"),
       "Das Projekt ist schon gesetzt. Erst entfernen.", "The project is already set. Clear it first."},
      {refused(Refusal::invalid_argument, "both in the same direction"),
       "Beide Projekte hätten dieselbe Linie.", "Both projects would have the same line."},
      {refused(Refusal::invalid_argument, "row 7 is a void row"),
       "Diesen Stapel verwendet die Karte nicht.", "The map does not use this stack."},
      {refused(Refusal::invalid_argument, "cell (200, 3) outside the map"), "Außerhalb der Karte.",
       "Outside the map."},
      // The scenario tool's commands, by the command name that starts the message.
      {refused(Refusal::invalid_argument,
               "set_map_name \"A MUCH TOO LONG MAP NAME\": at most 16 printable ASCII characters"),
       "Der Kartenname hat höchstens 16 Zeichen, die das Spiel darstellen kann.",
       "The map name has at most 16 characters that the game can show."},
      {refused(Refusal::invalid_argument, "set_scenario_profile 99: the slot is 1..10"),
       "Das Szenario-Profil ist eine Zahl von 1 bis 10.", "The scenario profile is a number from 1 to 10."},
      {refused(Refusal::invalid_argument, "set_start_camera window 0 (200, 3) zoom 1 level 0: window 0..1"),
       "Die Startansicht liegt außerhalb der Karte oder ihrer Ebenen.",
       "The start view lies outside the map or its levels."},
      {refused(Refusal::invalid_argument, "set_loan slot 7 amount 1 rate 1 due 1-1-1: slot 0..4"),
       "Der Kredit braucht einen Betrag und Zins im erlaubten Bereich und ein echtes Datum.",
       "The loan needs an amount and rate within range and a real date."},
      {refused(Refusal::invalid_argument, "set_stammkapital -1: 0..100"),
       "Das Stammkapital liegt außerhalb des erlaubten Bereichs.", "The Stammkapital is out of range."},
      {refused(Refusal::invalid_argument, "set_economy_index 300: 5..220"),
       "Der Konjunktur-Index ist eine Zahl von 5 bis 220.", "The economy index is a number from 5 to 220."},
      {refused(Refusal::catalogue_full, "unlimited catalogue off: 600 stacks are in use, the original holds 511"),
       "Die Karte nutzt mehr Zellstapel, als das Original fasst. Erst Gebäude entfernen.",
       "The map uses more cell stacks than the original holds. Remove buildings first."},
      {refused(Refusal::invalid_argument, ""), "Das geht hier nicht.", "That is not possible here."},
      {refused(static_cast<Refusal>(99), "no tower here"), "Hier ist kein Hochhaus.", "No high-rise here."},
  });
}

// Under sim_refused the text comes from the sim's reason. For building_refused the code decides as
// well, and reasons without a text of their own fall back to searching the message, then to a
// general sentence.
TEST(PlainRefusal, SimReasonsAndBuildingCodes) {
  // Fixes the outer refusal and puts the reason first, since most rows need nothing else. Rows
  // that test a code pass {} for the message to reach the third parameter.
  const auto sim = [](Reason reason, std::string message = {}, std::int32_t code = 0) {
    return refused(Refusal::sim_refused, std::move(message), reason, code);
  };
  // These three pairs are shared by several building codes, which the loops below add to the
  // table; codes with a text of their own are written out as rows.
  const char* de_building = "Platz nicht frei oder nicht bebaubar.";
  const char* en_building = "The cells are not free or not buildable.";
  const char* de_slope = "Der Hang passt nicht.";
  const char* en_slope = "The slope does not fit.";
  const char* de_other = "Das Gebäude passt hier nicht hin.";
  const char* en_other = "The building does not fit here.";
  // A named vector, not a list passed straight to expect_rows(), because more rows are appended
  // below. Among the rebuild_failed rows, "site unsuitable, line blocked" fits both the site and
  // the blocked text, and the site text must win. Reason::none gives the general sentence here,
  // unlike Refusal::none, which gives an empty string: the outer refusal already says that the
  // game refused.
  std::vector<RefusalRow> rows{
      {sim(Reason::slot_occupied), "Dieses Fahrzeug steht schon auf der Karte.", "This vehicle is already on the map."},
      {sim(Reason::slot_empty), "Erst ein Fahrzeug wählen oder kaufen.", "Choose or buy a vehicle first."},
      {sim(Reason::on_map), "Das Fahrzeug steht schon auf der Karte.", "The vehicle is already on the map."},
      {sim(Reason::slope_or_switch), "Nicht auf einer Rampe, Weiche oder Kreuzung.", "Not on a slope, switch or crossing."},
      {sim(Reason::wrong_piece), "Hier liegt kein passendes Gleis.", "No fitting track here."},
      {sim(Reason::cell_occupied), "Platz belegt. Erst abreißen.", "The place is occupied. Demolish first."},
      {sim(Reason::layout_failed), "So lässt sich die Strecke nicht bauen.", "The line cannot be built this way."},
      {sim(Reason::no_vehicle), "Hier ist kein Fahrzeug.", "No vehicle here."},
      {sim(Reason::bus_in_train_tool), "Ein Bus fährt auf der Straße, nicht auf Gleisen.", "A bus runs on roads, not on rails."},
      {sim(Reason::train_in_bus_tool), "Ein Zug fährt auf Gleisen, nicht auf der Straße.", "A train runs on rails, not on roads."},
      {sim(Reason::project_train), "Die Züge der Super-Projekte setzt das Spiel selbst.",
       "The game places the Super Project trains itself."},
      {sim(Reason::stage_refused), "Der Bahnhof lässt sich so nicht ändern.", "The station cannot be changed that way."},
      {sim(Reason::catalogue_full), "Kartenspeicher voll.", "The map's catalogue is full."},
      {sim(Reason::start_refused), "Hier kann der Bau nicht beginnen.", "Building cannot start here."},
      {sim(Reason::position_refused), "Der Bahnhof passt hier nicht hin.", "The station does not fit here."},
      {sim(Reason::record_failed), "Alle Bahnhöfe oder Haltestellen sind vergeben.", "All stations or stops are taken."},
      {sim(Reason::no_materials), "Zu wenig Baumaterial in der Nähe.", "Not enough building material nearby."},
      {sim(Reason::no_ground), "Hier ist kein Boden.", "There is no ground here."},
      {sim(Reason::subsidiary_table_full), "Filialtabelle voll.", "The subsidiary table is full."},
      {sim(Reason::under_construction), "Hier wird noch gebaut.", "This is still under construction."},
      {sim(Reason::no_track), "Hier liegt kein Gleis.", "There is no track here."},
      // Reasons without a row of their own look at the message.
      {sim(Reason::rebuild_failed, "site unsuitable, line blocked"),
       "Der Ort passt nicht für das Projekt (kein freier Platz auf der Linie).",
       "The site does not suit the project (no free place along the line)."},
      {sim(Reason::rebuild_failed, "the line is blocked"), "Die Linie ist blockiert und kann nicht fertig werden.",
       "The line is blocked and cannot be finished."},
      {sim(Reason::rebuild_failed), "Das Spiel erlaubt das hier nicht.", "The game does not allow that here."},
      {sim(Reason::none, "whatever"), "Das Spiel erlaubt das hier nicht.", "The game does not allow that here."},
      // A reason with its own row ignores the message.
      {sim(Reason::no_track, "blocked"), "Hier liegt kein Gleis.", "There is no track here."},
      {sim(Reason::building_refused, {}, -20), "Zu hoch für diese Stelle.", "Too high for this place."},
      {sim(Reason::building_refused, {}, -15), "Alle Häfen sind vergeben.", "All ports are taken."},
      {sim(Reason::building_refused, {}, -14), "Es gibt schon einen Flughafen.", "There is already an airport."},
      {sim(Reason::building_refused, {}, -6), "Keine passende Ebene.", "No fitting level."},
      {sim(Reason::building_refused, {}, -1), "Braucht Wasser am Ufer.", "Needs water at the shore."},
  };
  // Codes that mean the cells themselves are the obstacle share one text.
  for (std::int32_t code : {-80, -4, -3}) rows.push_back({sim(Reason::building_refused, {}, code), de_building, en_building});
  // These codes share the slope text. Their neighbour -14 has its own row above, about the
  // airport, so the group cannot be widened to a range that reaches it.
  for (std::int32_t code : {-13, -12, -10}) rows.push_back({sim(Reason::building_refused, {}, code), de_slope, en_slope});
  // Codes around the special ones must fall through to the general text. -81 and -79 enclose -80,
  // -5 and -2 enclose the pair -4 and -3, and 0 lies next to -1, so a comparison that is off by
  // one or written as a range shows up here. 7 covers a positive code.
  for (std::int32_t code : {-81, 0, -2, -5, -79, 7})
    rows.push_back({sim(Reason::building_refused, {}, code), de_other, en_other});
  // Runs after the loops, so the appended codes are checked together with the written rows.
  expect_rows(rows);
}

// The slope tool's refusals by the game's message number: each says which rule the click broke.
// The same numbers from another command, or a number the slope tool does not give, keep the
// plain "cannot start" text.
TEST(PlainRefusal, SlopeToolRefusalsByMessageNumber) {
  // Makes the result of a refused command with message number b. The message starts with the
  // command, as the texts depend on which command was refused; the default is a rail slope, and
  // rows for roads or other tools pass their own command.
  const auto slope = [](std::int32_t b, std::string command = "track_slope road=0 variant=3 remove=0 x=17 ys=45") {
    editor::Result r = refused(Refusal::sim_refused, command + ": refused (start_refused)", Reason::start_refused);
    // refused() does not set these two fields. message_a is the same in all rows here; the number
    // that changes from row to row is message_b.
    r.sim.message_a = 20;
    r.sim.message_b = b;
    return r;
  };
  // The fallback pair is the same text that start_refused gives in the sim table above, where no
  // message number is set. A number without a slope text therefore reads like any other refused
  // start.
  const char* de_start = "Hier kann der Bau nicht beginnen.";
  const char* en_start = "Building cannot start here.";
  // The number and the command have to fit together. 57 from track_slope gives "There is no slope
  // here.", but 57 from track_drag gives the fallback; in the same way 72 explains a missing track
  // end for the slope tool and nothing special for station_tool. 40 comes from the slope tool but
  // has no slope text, so it falls back too.
  expect_rows({
      {slope(72),
       "Kein Gleisende führt in die Rampe. Den Pfeil in Richtung des Gleises wählen und hinter seinem Ende klicken: "
       "nach links oben oder rechts oben auf das vierte Feld, nach links unten oder rechts unten auf das erste.",
       "No track end leads into the slope. Choose the arrow along the track and click past its end: on the fourth "
       "cell for upper left or upper right, on the first for lower left or lower right."},
      {slope(73, "track_slope road=1 variant=3 remove=0 x=17 ys=45"),
       "Kein Straßenende führt in die Rampe. Den Pfeil in Richtung der Straße wählen und hinter ihrem Ende klicken: "
       "nach links oben oder rechts oben auf das vierte Feld, nach links unten oder rechts unten auf das erste.",
       "No road end leads into the slope. Choose the arrow along the road and click past its end: on the fourth cell "
       "for upper left or upper right, on the first for lower left or lower right."},
      {slope(74), "Auf einem der vier Felder liegt schon eine Rampe.", "A slope already lies on one of the four cells."},
      {slope(75), "Über einem der vier Felder liegt ein Gleis oder eine Straße.",
       "A track or road runs above one of the four cells."},
      {slope(124),
       "Die vier Felder der Rampe sind nicht frei: Dort darf kein Gleis, keine Straße, kein Gebäude und kein Gelände "
       "über der Rampe liegen. Eine Rampe nach links oben oder rechts oben endet auf dem angeklickten Feld, eine nach "
       "links unten oder rechts unten beginnt dort.",
       "The slope's four cells are not free: no track, road, building or ground above the slope may lie there. A "
       "slope to the upper left or right ends on the clicked cell, one to the lower left or right starts on it."},
      {slope(96), "Eine Rampe kann nicht über Wasser liegen.", "A slope cannot lie over water."},
      {slope(100), "Zu hoch: Eine Rampe beginnt höchstens auf Ebene 10.", "Too high: a slope starts at level 10 at most."},
      {slope(57), "Hier liegt keine Rampe.", "There is no slope here."},
      {slope(76), "Hier liegt keine Gleisrampe.", "There is no rail slope here."},
      {slope(77), "Hier liegt keine Straßenrampe.", "There is no road slope here."},
      {slope(99), "Auf der Rampe steht ein Fahrzeug.", "A vehicle stands on the slope."},
      {slope(40), de_start, en_start},
      {slope(57, "track_drag tool=0 remove=0 x=23 ys=47"), de_start, en_start},
      {slope(72, "station_tool bus=0 type=0"), de_start, en_start},
  });
}

// Labels and hints are looked up by enum value. Values outside the known ones are tested as well,
// since a lookup without a fallback would go wrong on them.
TEST(PlainTexts, SurfaceAndCellKindLabels) {
  struct SurfaceRow {
    Surface surface;
    const char* de;
    const char* en;
    const char* hint_en;
  };
  // The temporary vector lives until the loop ends, because the range-based for binds it to a
  // reference, so r stays valid in each pass.
  for (const SurfaceRow& r : std::vector<SurfaceRow>{
           {Surface::open_land, "Freies Land", "Open land", "Unbuilt land. The town builds houses here."},
           {Surface::field, "Feld", "Farmland", "Farmland. The town builds on it too."},
           {Surface::forest, "Wald", "Forest", "Forest; young forest grows every two hours in the game."},
           {Surface::own_land, "Gekauftes Land", "Bought land",
            "Land of the player's company; building material and storage need it."},
           {Surface::houses, "Kleine Häuser", "Small houses", "Small houses as the town builds them."},
           {Surface::apartments, "Wohnblöcke", "Apartment blocks",
            "Apartment blocks as the town builds them; high-rises grow from them."},
       }) {
    EXPECT_EQ(surface_label(r.surface, Lang::de), r.de);
    EXPECT_EQ(surface_label(r.surface, Lang::en), r.en);
    EXPECT_EQ(surface_hint(r.surface, Lang::en), r.hint_en);
  }
  // The table holds English hints, so this line checks that the hint follows the language too.
  EXPECT_EQ(surface_hint(Surface::open_land, Lang::de), "Unbebautes Land. Die Stadt baut hier Häuser.");
  // An unknown surface gets a visible "?" as its label, while its hint is empty: a hint is extra
  // text and can be left out.
  EXPECT_EQ(surface_label(static_cast<Surface>(6), Lang::de), "?");
  EXPECT_EQ(surface_hint(static_cast<Surface>(6), Lang::en), "");

  // Samples in alternating languages rather than a full table; the last one checks that an unknown
  // kind falls back to "?" as surfaces do.
  EXPECT_EQ(cell_kind_label(CellKind::empty, Lang::de), "nichts");
  EXPECT_EQ(cell_kind_label(CellKind::other_ground, Lang::en), "Special ground");
  EXPECT_EQ(cell_kind_label(CellKind::factory_yard, Lang::de), "Fabrikhof");
  EXPECT_EQ(cell_kind_label(CellKind::building, Lang::en), "Building");
  EXPECT_EQ(cell_kind_label(static_cast<CellKind>(14), Lang::en), "?");

  // A forest's stage number and the number in its label differ, so the pairs are written out
  // instead of being computed.
  struct StageRow {
    std::int32_t stage;
    const char* de;
    const char* en;
  };
  // Stage -1 is "Young forest 1", 1 is "Young forest 2" and 2 is "Young forest 3". Stage 3 is tall
  // forest, and 9 stands for larger values, which must not run past the last label.
  for (const StageRow& r : std::vector<StageRow>{{-1, "Junger Wald 1", "Young forest 1"},
                                                 {1, "Junger Wald 2", "Young forest 2"},
                                                 {2, "Junger Wald 3", "Young forest 3"},
                                                 {3, "Hoher Wald", "Tall forest"},
                                                 {9, "Hoher Wald", "Tall forest"}}) {
    EXPECT_EQ(forest_stage_label(r.stage, Lang::de), r.de) << r.stage;
    // A language value that is neither German nor English must give the English text, so the
    // English column is checked through such a value.
    EXPECT_EQ(forest_stage_label(r.stage, static_cast<Lang>(5)), r.en) << r.stage;
  }
}

TEST(PlainTexts, SurfaceRefusalsAndDetail) {
  // The same factory cell goes into every call below, but its kind appears only in the text for
  // SurfaceRefusal::building. The other texts must not mention the factory.
  CellInfo factory;
  factory.kind = CellKind::factory;
  // The building text names what stands in the way, in the language asked for: "Factory" in
  // English, "Fabrik" in German.
  EXPECT_EQ(surface_refusal_text(SurfaceRefusal::building, factory, Lang::en), "In the way: Factory. Demolish first.");
  EXPECT_EQ(surface_refusal_text(SurfaceRefusal::building, factory, Lang::de), "Hier steht: Fabrik. Erst abreißen.");
  EXPECT_EQ(surface_refusal_text(SurfaceRefusal::outside, factory, Lang::en), "Outside the map.");
  EXPECT_EQ(surface_refusal_text(SurfaceRefusal::not_flat, factory, Lang::de), "Nur auf ebenem Land.");
  EXPECT_EQ(surface_refusal_text(SurfaceRefusal::water, factory, Lang::en),
            "This is water. The terrain tool turns it into land.");
  EXPECT_EQ(surface_refusal_text(SurfaceRefusal::track, factory, Lang::en),
            "A track or road lies here. Ground under it only in expert mode.");
  // No refusal and an unknown refusal both give an empty string, so a caller can tell from the
  // text that there is nothing to show.
  EXPECT_EQ(surface_refusal_text(SurfaceRefusal::none, factory, Lang::en), "");
  EXPECT_EQ(surface_refusal_text(static_cast<SurfaceRefusal>(9), factory, Lang::de), "");

  // Inputs of with_detail() and the text it should show. The technical part is for expert mode and
  // goes in square brackets after the plain sentence.
  struct DetailRow {
    const char* plain;
    const char* technical;
    bool expert;
    const char* shown;
  };
  // The brackets need three things: expert mode, a technical text that is not empty, and one that
  // differs from the plain text. Without the last condition the fourth row would read "Refused.
  // [Refused.]".
  for (const DetailRow& r : std::vector<DetailRow>{
           {"Refused.", "set_tower 3 4: no tower here", true, "Refused. [set_tower 3 4: no tower here]"},
           {"Refused.", "set_tower 3 4: no tower here", false, "Refused."},
           {"Refused.", "", true, "Refused."},
           {"Refused.", "Refused.", true, "Refused."},
       })
    EXPECT_EQ(with_detail(r.plain, r.technical, r.expert), r.shown) << r.technical << " " << r.expert;
}

// Checks how a FileProblem becomes one line. Its members are given by position: kind, path, file,
// reason, technical text and a closing note, so a new member in the middle would shift the values
// of these rows.
TEST(PlainTexts, FileProblemsInBothLanguages) {
  struct Row {
    FileProblem problem;
    const char* de;
    const char* en;
  };
  // The path and the sentence come first; file, reason and note follow if they are not empty, and
  // an empty part takes its separator with it. For example "/m/N", "MB.DAT" and "Input/output
  // error" give "/m/N: writing failed: MB.DAT: Input/output error", and the note is added after ";
  // ". Reason and note appear unchanged in the German text as well.
  const std::vector<Row> rows{
      {{FileFailure::not_found, "/m/MAP01", "", "", "x", ""}, "/m/MAP01: nicht gefunden", "/m/MAP01: not found"},
      {{FileFailure::not_a_map, "/m/a.txt", "", "", "x", ""},
       "/m/a.txt: kein Karten- oder Spielstandordner",
       "/m/a.txt: not a map or save folder"},
      {{FileFailure::not_a_map, "/m/E", "AV.DAT", "", "x", ""},
       "/m/E: kein Karten- oder Spielstandordner, Datei fehlt: AV.DAT",
       "/m/E: not a map or save folder, file missing: AV.DAT"},
      {{FileFailure::unreadable, "/m/S", "CJ.DAT", "", "x", ""},
       "/m/S: Datei nicht lesbar: CJ.DAT",
       "/m/S: file cannot be read: CJ.DAT"},
      {{FileFailure::no_package_map, "p.zip", "", "", "x", ""},
       "p.zip: Das Mod-Paket enthält keine Karte (maps/<Ordner>/map.json).",
       "p.zip: The mod package holds no map (maps/<folder>/map.json)."},
      {{FileFailure::write_failed, "/m/N", "MB.DAT", "No space left on device", "x", ""},
       "/m/N: Schreiben fehlgeschlagen: MB.DAT: No space left on device",
       "/m/N: writing failed: MB.DAT: No space left on device"},
      {{FileFailure::write_failed, "/m/N", "", "Not a directory", "x", ""},
       "/m/N: Schreiben fehlgeschlagen: Not a directory",
       "/m/N: writing failed: Not a directory"},
      {{FileFailure::write_failed, "/m/N", "MB.DAT", "Input/output error", "x", "2 of 15 files took their names"},
       "/m/N: Schreiben fehlgeschlagen: MB.DAT: Input/output error; 2 of 15 files took their names",
       "/m/N: writing failed: MB.DAT: Input/output error; 2 of 15 files took their names"},
      {{FileFailure::other, "p.zip", "", "", "x", ""},
       "p.zip: Karte beschädigt oder nicht lesbar",
       "p.zip: map damaged or unreadable"},
  };
  for (const Row& row : rows) {
    // Expert mode is off, so the technical text "x" of the rows must not show up; with it on, the
    // line would end in brackets.
    EXPECT_EQ(file_problem_text(row.problem, Lang::de, false), row.de);
    EXPECT_EQ(file_problem_text(row.problem, Lang::en, false), row.en);
  }
  // Experts also get the reader's own words.
  const FileProblem missing{FileFailure::not_found, "/m/X", "", "", "save folder '/m/X' does not exist", ""};
  EXPECT_EQ(file_problem_text(missing, Lang::de, true), "/m/X: nicht gefunden [save folder '/m/X' does not exist]");
}

// open_problem() and save_problem() turn a report into the FileProblem whose wording the test
// before this one checks. Real paths are needed, because a missing path and a plain file must be
// told apart from a folder even when the report lists no issue.
TEST(PlainTexts, FileProblemsFromTheReports) {
  const testing::TempDir dir;
  const std::filesystem::path folder = dir / "MAP01";
  // The later rows need a folder that exists; otherwise they would count as not found, whatever
  // their issues say. The path "none" is left uncreated for exactly that case.
  std::filesystem::create_directories(folder);
  // The numbers and the English text are the same for every issue, as these checks depend on the
  // file, the kind and the system's reason.
  const auto issue = [](std::string file, save::IssueKind kind, std::string reason = {}) {
    return save::FileIssue{std::move(file), kind, 0, 0, "english text", std::move(reason)};
  };
  // The first four members after the name are the input; kind and file are what open_problem()
  // should find. The name labels failures.
  struct Row {
    const char* what;
    std::filesystem::path path;
    std::vector<save::FileIssue> issues;
    bool failed;
    FileFailure kind;
    const char* file;
  };
  // Two rows list an issue with MB.DAT before the one with AV.DAT and still expect AV.DAT, so the
  // file that explains the failure counts, not the first in the list. In the last row the report
  // has a short MB.DAT but failed is false: the kind is then other and no file is named.
  const std::vector<Row> rows{
      {"nothing there", dir / "none", {}, false, FileFailure::not_found, ""},
      {"a plain file", dir.write("plain", "x"), {}, false, FileFailure::not_a_map, ""},
      {"no AV.DAT",
       folder,
       {issue("MB.DAT", save::IssueKind::missing), issue("AV.DAT", save::IssueKind::missing)},
       true,
       FileFailure::not_a_map,
       "AV.DAT"},
      {"save without CJ.DAT",
       folder,
       {issue("CJ.DAT", save::IssueKind::missing)},
       true,
       FileFailure::not_a_map,
       "CJ.DAT"},
      {"AV.DAT unreadable",
       folder,
       {issue("MB.DAT", save::IssueKind::short_file), issue("AV.DAT", save::IssueKind::unreadable)},
       true,
       FileFailure::unreadable,
       "AV.DAT"},
      {"read, then refused", folder, {issue("MB.DAT", save::IssueKind::short_file)}, false, FileFailure::other, ""},
  };
  for (const Row& row : rows) {
    // A new report per row keeps the issues of one row from leaking into the next.
    save::IoReport report;
    report.issues = row.issues;
    report.original_failed = row.failed;
    const FileProblem p = open_problem(row.path, report, "thrown text");
    EXPECT_EQ(p.kind, row.kind) << row.what;
    EXPECT_EQ(p.file, row.file) << row.what;
    EXPECT_EQ(p.path, row.path.string()) << row.what;
    // The caller's text is carried along unchanged, so that expert mode can show it later.
    EXPECT_EQ(p.technical, "thrown text") << row.what;
  }

  // A write names the first failed file and the system's reason; an issue of the folder itself
  // names no file.
  save::IoReport written;
  // Two failed files, and the first in the list must win. MR.DAT stands before AV.DAT to show that
  // writing gives AV.DAT no preference, unlike the opening rows above.
  written.issues = {issue("MR.DAT", save::IssueKind::unreadable, "No space left on device"),
                    issue("AV.DAT", save::IssueKind::unreadable, "Read-only file system")};
  FileProblem p = save_problem(folder, written);
  EXPECT_EQ(p.kind, FileFailure::write_failed);
  EXPECT_EQ(p.file, "MR.DAT");
  EXPECT_EQ(p.reason, "No space left on device");
  // Writing has no thrown text to pass on, so the technical text is the report's own summary.
  EXPECT_EQ(p.technical, written.summary());
  // The assignment replaces the earlier issues; with MR.DAT still first, it would win again. An
  // issue whose file is the folder itself leaves the file name empty, because the path already
  // starts the line and would otherwise appear twice.
  written.issues = {issue(folder.string(), save::IssueKind::unreadable, "Not a directory")};
  p = save_problem(folder, written);
  EXPECT_EQ(p.file, "");
  EXPECT_EQ(p.reason, "Not a directory");
}

TEST(PlainTexts, ScenarioOptionsRefusals) {
  // Valid options from which the refused ones are copied, so each copy differs in one value and
  // the refusal can have no other cause. The date is year, month, day: 1 April of year 3.
  editor::ScenarioOptions fine;
  fine.start_cash = 500000;
  fine.start_date = std::array<std::uint32_t, 3>{3, 4, 1};
  // Valid options give no text at all, even in expert mode, where an empty pair of brackets could
  // otherwise appear.
  EXPECT_EQ(scenario_options_refusal(fine, Lang::de, true), std::nullopt);

  editor::ScenarioOptions cash = fine;
  // -1 is the first value below the allowed range.
  cash.start_cash = -1;
  // The limit in DM, as the game shows money: the stored value counts tens of DM.
  EXPECT_EQ(scenario_options_refusal(cash, Lang::de, false), "Startkapital nur von 0 bis 20.000.000.000 DM.");
  EXPECT_EQ(scenario_options_refusal(cash, Lang::en, false), "Start cash only from 0 to 20,000,000,000 DM.");
  // Expert mode adds the model's own reason.
  EXPECT_EQ(scenario_options_refusal(cash, Lang::de, true),
            "Startkapital nur von 0 bis 20.000.000.000 DM. [" + *editor::check_scenario_options(cash) + "]");

  editor::ScenarioOptions date = fine;
  // Year and month are in range, but February has no day 30, so this date fails on the calendar
  // alone.
  date.start_date = std::array<std::uint32_t, 3>{3, 2, 30};
  // Stops the test if the editor accepts the date, since there would then be no refusal to put
  // into words.
  ASSERT_TRUE(editor::check_scenario_options(date).has_value());
  EXPECT_EQ(scenario_options_refusal(date, Lang::de, false), "Das Startdatum braucht ein Jahr von 1 bis 999 und einen Tag, den es im Kalender gibt.");
  EXPECT_EQ(scenario_options_refusal(date, Lang::en, false), "The start date needs a year from 1 to 999 and a day the calendar has.");
}

// Checks the order of the parts: kind, level, flat or sloped, owner, then track or road by
// position.
TEST(PlainTexts, DescribeCell) {
  // Stage 1 appears as "Young forest 2", the same shift as in the stage labels above.
  CellInfo forest;
  forest.kind = CellKind::forest;
  forest.stage = 1;
  forest.level = 3;
  forest.flat = true;
  EXPECT_EQ(describe_cell_text(forest, false, Lang::en),
            "Forest (Young forest 2), level 3, flat. Owned by: nobody. Track / road: none.");
  // The same cell with the second argument true now belongs to the player's company, so for this
  // kind the owner comes from the caller.
  EXPECT_EQ(describe_cell_text(forest, true, Lang::de),
            "Wald (Junger Wald 2), Ebene 3, eben. Gehört: der Spielerfirma. Gleis / Straße: keins.");

  // Bought land belongs to the player's company even though the second argument is false. flat is
  // not set and the text says sloped, so a cell counts as sloped until it is marked flat.
  CellInfo own;
  own.kind = CellKind::own_land;
  own.level = 0;
  // With all three set, the positions are listed as on the ground, above, below; with none set, as
  // in the forest cell, the text says "none".
  own.track = own.elevated = own.underground = true;
  EXPECT_EQ(describe_cell_text(own, false, Lang::de),
            "Gekauftes Land, Ebene 0, schräg. Gehört: der Spielerfirma. "
            "Gleis / Straße: auf dem Boden, darüber, darunter.");

  CellInfo slope;
  slope.kind = CellKind::slope;
  slope.level = 5;
  slope.stage = 2;  // only forest shows its stage
  slope.underground = true;
  EXPECT_EQ(describe_cell_text(slope, false, Lang::en),
            "Slope, level 5, sloped. Owned by: nobody. Track / road: below.");
}

}  // namespace
}  // namespace vlk::editor_ui

namespace vlk::editor_ui {
namespace {

// The notes the exports write come out in German with their numbers, and as written in English;
// a note the editor does not know stays as it is.
TEST(PlainTexts, ExportNotesInTheEditorsLanguage) {
  // The notes come from real exports instead of copied strings. If an export changes its wording,
  // the German text is no longer found and this test fails, which shows that the translation has
  // to follow.
  testing::TempDir dir;
  const auto doc = testkit::blank_document("NOTES");
  std::vector<std::string> notes;
  // A folder name outside MAP01 to MAP10 and one inside lead to different notes, so both exports
  // are needed.
  for (const char* folder : {"MyMap", "MAP03"}) {
    const editor::ExportResult r = editor::export_map(*doc, dir / folder, editor::ExportOptions{});
    ASSERT_TRUE(r.ok) << r.message;
    // The note is read by index just below, so the test must stop here if there is none. Exactly
    // one note per export also keeps notes in step with the expected texts.
    ASSERT_EQ(r.notes.size(), 1u) << folder;
    notes.push_back(r.notes[0]);
  }
  const editor::ExportResult save = editor::export_scenario_save(*doc, dir / "SAV01", editor::ExportOptions{}, {});
  ASSERT_TRUE(save.ok) << save.message;
  ASSERT_EQ(save.notes.size(), 1u);
  notes.push_back(save.notes[0]);
  // The number is read from the document, so the expected texts hold whatever profile a blank
  // document has.
  const std::string profile = std::to_string(doc->av().scenario());
  // Same order as the exports above: MyMap, MAP03, then the scenario save.
  const std::string want[] = {
      fmt::format("Das Original findet Karten nur in MAP01 bis MAP10: den Ordner in einen solchen Platz kopieren "
                  "(seine Nummer ist das Szenario-Profil, jetzt {}).",
                  profile),
      fmt::format("Das Original startet MAP03 mit dem Szenario-Profil 3 (der Nummer des Platzes), das Profil der "
                  "Karte ist {}.",
                  profile),
      "Die Karte hat kein Startkapital und kein Startdatum nur für das Remake: der Spielstand beginnt mit den Werten "
      "des Originals.",
  };
  // The size checks above guarantee three notes, which keeps want[i] inside the array. English is
  // compared with the note itself, because the notes are already written in English.
  for (std::size_t i = 0; i < notes.size(); ++i) {
    EXPECT_EQ(export_note_text(notes[i], Lang::de), want[i]) << notes[i];
    EXPECT_EQ(export_note_text(notes[i], Lang::en), notes[i]);
  }
  EXPECT_EQ(export_note_text("something new", Lang::de), "something new");
}

}  // namespace
}  // namespace vlk::editor_ui
