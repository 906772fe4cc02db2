/*
 * Checks the lookups that give the editor its German and English wording. tr finds a text by id,
 * while edition_label and step_label start from a string and hand it back unchanged when they do
 * not know it. Together the tests fix the exact wording, the absence of empty texts and the
 * fallback for unknown input, so no lookup leaves the user with a blank label.
 */
#include <vlk/editor_ui/texts.hpp>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vlk::editor_ui {
namespace {

// Pins the wording letter by letter, including spaces before dots and quotation marks. Whoever
// changes one of these texts has to change its row here as well.
TEST(EditorTexts, QuotedRowsInBothLanguages) {
  struct Row {
    Str id;
    const char* de;
    const char* en;
  };
  // Rows are found by id, so their order is free and need not follow the enum. Both languages may
  // share a text, as the cursor row does.
  const std::vector<Row> rows{
      {Str::app_title, "Karteneditor", "Map editor"},
      {Str::menu_file, "Datei", "File"},
      {Str::menu_edit, "Bearbeiten", "Edit"},
      {Str::menu_view, "Ansicht", "View"},
      {Str::file_quit, "Beenden", "Quit"},
      {Str::tool_select, "Auswählen", "Select"},
      {Str::tool_height, "Gelände", "Terrain"},
      {Str::tool_ground, "Boden", "Ground"},
      {Str::tool_building, "Gebäude", "Buildings"},
      {Str::tool_tower, "Stadt", "Town"},
      {Str::tool_rail, "Gleise", "Rail"},
      {Str::tool_road, "Straßen", "Roads"},
      {Str::tool_station, "Bahnhöfe", "Stations"},
      {Str::tool_demolish, "Abriss", "Demolish"},
      {Str::tool_vehicle, "Fahrzeuge", "Vehicles"},
      {Str::tool_super_project, "Superprojekte", "Super Projects"},
      {Str::tool_scenario, "Szenario", "Scenario"},
      {Str::tool_later, "Folgt mit einem späteren Paket.", "Comes with a later package."},
      {Str::working_level, "Arbeitsebene", "Working level"},
      {Str::level_surface, "Oberfläche", "Surface"},
      {Str::brush_size, "Pinselgröße", "Brush size"},
      {Str::no_cell, "Keine Zelle unter dem Mauszeiger", "No cell under the pointer"},
      {Str::validation_none, "Keine Meldungen. Die Karte besteht die Regelprüfung.",
       "No messages. The map passes the checks."},
      {Str::history_start, "Ausgangszustand", "Start"},
      {Str::history_dropped, "ältere Schritte verworfen", "older steps dropped"},
      {Str::read_only, "schreibgeschützt", "read-only"},
      {Str::read_only_hint, "Originalkarte: bleibt unverändert, Änderungen nur mit „Speichern unter“.",
       "Original map: stays unchanged, save changes with \"Save as\" only."},
      {Str::local_only, "aus einer Originalkarte: nur lokal", "derived from an original map: local only"},
      {Str::unsaved, "ungespeichert", "unsaved"},
      {Str::status_opened, "Geöffnet", "Opened"},
      {Str::status_open_failed, "Öffnen fehlgeschlagen", "Open failed"},
      {Str::status_saved, "Gespeichert", "Saved"},
      {Str::status_save_failed, "Speichern fehlgeschlagen", "Save failed"},
      {Str::status_refused, "Abgelehnt", "Refused"},
      {Str::status_read_only_target, "Eine Originalkarte wird nie überschrieben; bitte einen anderen Namen wählen.",
       "An original map is never overwritten; choose another name."},
      {Str::status_target_exists, "Der Ordner existiert schon und stammt nicht vom Editor.",
       "The folder exists and was not written by the editor."},
      {Str::status_no_change, "Keine Änderung.", "No change."},
      {Str::preview_graphics, "Vorschaugrafik (ohne Spieldaten)", "Preview graphics (no game data)"},
      {Str::status_exported, "Exportiert", "Exported"},
      {Str::status_export_refused, "Export abgelehnt", "Export refused"},
      {Str::validation_blocking, "Export blockiert durch Fehler:", "Export blocked by errors:"},
      {Str::export_local_only, "Aus Originalkarten abgeleitete Karten bleiben lokal: kein Mod-Paket.",
       "Maps derived from original maps stay local: no mod package."},
      {Str::export_save_hint, "DOSBox ignoriert Startgeld und -datum; der SAVnn-Export übernimmt sie.",
       "DOSBox ignores start cash and date; the SAVnn export carries them."},
      {Str::expert_badge, "Experte", "Expert"},
      {Str::unlimited_on, "Unbegrenzter Katalog an (nur Remake)", "Unlimited catalogue on (remake-only)"},
      {Str::unlimited_off, "Unbegrenzter Katalog aus", "Unlimited catalogue off"},
      {Str::tip_undo_none, "Nichts zum Rückgängigmachen", "Nothing to undo"},
      {Str::tip_redo_none, "Nichts zu wiederholen", "Nothing to redo"},
      {Str::help_legacy_title, "Alte Tasten (gelten noch eine Version)", "Old keys (work for one more version)"},
      {Str::help_legacy_right, "Rechtsklick entfernt: jetzt Strg + Klick.", "Right click removes: now Ctrl + click."},
      {Str::help_legacy_pages, "Bild auf / Bild ab: Ebene, jetzt E / Q.", "Page Up / Page Down: level, now E / Q."},
      {Str::help_legacy_wheel, "Strg + Mausrad: Ebene, jetzt Alt + Mausrad.", "Ctrl + wheel: level, now Alt + wheel."},
      // Menu items, window titles and dialog texts.
      {Str::file_new_cleared, "Neu: geleerte Kopie dieser Karte", "New: cleared copy of this map"},
      {Str::file_open, "Öffnen ...", "Open ..."},
      {Str::file_save_as, "Speichern unter ...", "Save as ..."},
      {Str::view_rotated, "180°-Ansicht", "180° view"},
      {Str::view_mesh, "Gitter des Spiels (Mesh)", "Game grid (mesh)"},
      {Str::view_cut_level, "Tiefste Ebene", "Deepest level"},
      {Str::view_overlays, "Hilfslinien anzeigen", "Show overlays"},
      {Str::view_grid, "Zellraster", "Cell grid"},
      {Str::view_cursor, "Cursor", "Cursor"},
      {Str::view_reset_layout, "Fensteranordnung zurücksetzen", "Reset panel layout"},
      {Str::view_ui_scale_auto, "Automatisch (Bildschirm)", "Automatic (display)"},
      {Str::help_keys_item, "Tastenbelegung", "Key help"},
      {Str::help_title, "Tastenbelegung des Karteneditors", "Key help of the map editor"},
      {Str::panel_inspector, "Eigenschaften", "Inspector"},
      {Str::cell_type, "Zelltyp", "Cell type"},
      {Str::stack_db, "Stapel DB", "DB stack"},
      {Str::stack_dr, "Stapel DR", "DR stack"},
      {Str::discard_changes, "Ungespeicherte Änderungen verwerfen?", "Discard unsaved changes?"},
      {Str::discard_message, "Die Karte hat ungespeicherte Änderungen. Speichern, verwerfen oder abbrechen?",
       "The map has unsaved changes. Save them, discard them or cancel?"},
      {Str::exit_title, "Karteneditor verlassen", "Leave the map editor"},
      {Str::exit_save_question, "Ungespeicherte Änderungen speichern?", "Save the unsaved changes?"},
      {Str::exit_main_menu, "Hauptmenü", "Main menu"},
      {Str::open_title, "Karte öffnen", "Open map"},
      {Str::open_folder, "Ordner (MAPnn oder SAVnn)", "Folder (MAPnn or SAVnn)"},
      {Str::save_as_name, "Ordnername", "Folder name"},
      {Str::map_no_name, "(ohne Namen)", "(no name)"},
      {Str::status_folder_busy, "Warten: ein anderes Programm schreibt in", "Waiting: another program is writing into"},
  };
  for (const Row& r : rows) {
    // tr returns C strings, so EXPECT_STREQ is needed to compare the characters; EXPECT_EQ would
    // compare addresses. The id is printed as a number because a scoped enum has no output of its
    // own, and that number identifies the failing row.
    EXPECT_STREQ(tr(r.id, Lang::de), r.de) << static_cast<int>(r.id);
    EXPECT_STREQ(tr(r.id, Lang::en), r.en) << static_cast<int>(r.id);
  }
}

// Walks the whole enum, so an id added without a text in one of the languages fails here even if
// no row above mentions it. This relies on the ids running from 0 without gaps and on count_
// staying last.
TEST(EditorTexts, EveryTextFilledAndOutOfRangeIsQuestionMark) {
  for (int i = 0; i < static_cast<int>(Str::count_); ++i) {
    const auto id = static_cast<Str>(i);
    // The length is in bytes, so an umlaut counts more than once in UTF-8; only zero matters here.
    EXPECT_GT(std::strlen(tr(id, Lang::de)), 0u) << i;
    EXPECT_GT(std::strlen(tr(id, Lang::en)), 0u) << i;
  }
  const int count = static_cast<int>(Str::count_);
  // count_ itself is already out of range and is the value an off-by-one check would let through.
  // The larger values show that the fallback covers more than the first step past the end.
  for (int i : {count, count + 1, 65535}) {
    EXPECT_STREQ(tr(static_cast<Str>(i), Lang::de), "?") << i;
    EXPECT_STREQ(tr(static_cast<Str>(i), Lang::en), "?") << i;
  }
  // Any language value other than German reads English.
  EXPECT_STREQ(tr(Str::app_title, static_cast<Lang>(7)), "Map editor");
}

// Known ids get a readable name in each language. Any other id is returned as it is, so an edition
// the table does not know still shows up under its own id.
TEST(EditorTexts, EditionLabels) {
  struct Row {
    const char* id;
    const char* de;
    const char* en;
  };
  // The unknown rows sit close to known ones on purpose: "DE-CD" differs from "de-cd" only in case
  // and "de-cd " only by a trailing space. Neither may be trimmed or folded into "Deutsche CD".
  const std::vector<Row> rows{
      {"de-cd", "Deutsche CD", "German CD"},
      {"us-cd-meridan", "US-CD (Meridan)", "US CD (Meridan)"},
      {"us-meridan-netplay", "US-CD (Netplay)", "US CD (netplay)"},
      {"fr-cd", "Französische CD", "French CD"},
      {"en-floppy-a", "Diskette (EN)", "Floppy (EN)"},
      {"en-floppy-v1122", "Diskette (EN, v1.122)", "Floppy (EN, v1.122)"},
      {"de-floppy-v106", "Diskette (DE, v1.06)", "Floppy (DE, v1.06)"},
      // Compared exactly: case and whole text matter.
      {"DE-CD", "DE-CD", "DE-CD"},
      {"de-cd ", "de-cd ", "de-cd "},
      {"mod:my-edition", "mod:my-edition", "mod:my-edition"},
      {"", "", ""},
  };
  for (const Row& r : rows) {
    // For an unknown id both languages give the same result, the id itself.
    EXPECT_EQ(edition_label(r.id, Lang::de), r.de) << r.id;
    EXPECT_EQ(edition_label(r.id, Lang::en), r.en) << r.id;
  }
}

// Step labels are the English names that editing steps carry, such as "terrain raise" from the
// terrain tool's stroke. German needs a translation, while English shows the label untouched,
// underscores included: "set_map_name" stays "set_map_name".
TEST(EditorTexts, StepLabelsInGermanAndAsTheyAreInEnglish) {
  struct Row {
    const char* label;
    const char* de;
  };
  // The longer label wins over its beginning: "rail" is "Gleis", but "rail slope" is "Gleisrampe".
  // With "remove" the German word order turns round, so "remove tower" becomes "Hochhaus
  // entfernen". The last three rows are unknown, two of them behind a known first word; they come
  // back whole, since a half-translated label such as "something entfernen" would be worse than
  // the plain English one.
  const Row rows[] = {
      {"paint ground", "Boden malen"},
      {"place building", "Gebäude setzen"},
      {"terrain raise", "Gelände: heben"},
      {"terrain set", "Gelände: Höhe setzen"},
      {"set_map_name", "Kartenname setzen"},
      {"script set_start_camera", "Skript: Startansicht setzen"},
      {"set_junction_choice", "Weichenwahl setzen"},
      {"scenario", "Szenario"},
      {"rail", "Gleis"},
      {"rail slope", "Gleisrampe"},
      {"remove rail slope", "Gleisrampe entfernen"},
      {"remove bus stop", "Bushaltestelle entfernen"},
      {"remove tower", "Hochhaus entfernen"},
      {"script track_drag", "Skript: Strecke ziehen"},
      {"remove something", "remove something"},
      {"something else", "something else"},
      {"terrain unknown", "terrain unknown"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(step_label(r.label, Lang::de), r.de) << r.label;
    // Compared with the input itself, so a new row needs no English column.
    EXPECT_EQ(step_label(r.label, Lang::en), r.label);
  }
}

}  // namespace
}  // namespace vlk::editor_ui
