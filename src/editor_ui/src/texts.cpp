/*
 * Supplies the editor's wording in German and English from constant tables. Fixed texts are found
 * by position, with the enumeration value as the index, while undo step labels and edition ids are
 * found by comparing strings. Step labels travel through the editor in English and are put into
 * German for display, so the English wording doubles as the lookup key. Unknown input never fails:
 * it comes back unchanged, or as "?" for a bad index. There is no mutable state, so calls may come
 * in any order.
 */
#include <vlk/editor_ui/texts.hpp>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace vlk::editor_ui {
namespace {

// One text in both languages, German first. The rows are filled by position and both members have
// the same type, so swapped texts would compile and simply show up in the wrong language. The two
// tables use the type differently: kTexts picks one member by language, while kStepWords searches
// by the English member and returns the German one.
struct Entry {
  const char* de;
  // In kStepWords this is the search key and has to match the label used by the calling code
  // letter for letter, including case, spaces and underscores.
  const char* en;
};

// Indexed by Str; the order of the rows is the order of the enumeration.
constexpr std::array<Entry, static_cast<std::size_t>(Str::count_)> kTexts{{
    {"Karteneditor", "Map editor"},                                         // app_title
    {"Datei", "File"},                                                      // menu_file
    {"Bearbeiten", "Edit"},                                                 // menu_edit
    {"Ansicht", "View"},                                                    // menu_view
    {"Neue leere Karte", "New blank map"},                                  // file_new_blank
    {"Neu: geleerte Kopie dieser Karte", "New: cleared copy of this map"},  // file_new_cleared
    {"Öffnen ...", "Open ..."},                                             // file_open
    {"Speichern", "Save"},                                                  // file_save
    {"Speichern unter ...", "Save as ..."},                                 // file_save_as
    {"Beenden", "Quit"},                                                    // file_quit
    {"Rückgängig", "Undo"},                                                 // edit_undo
    {"Wiederholen", "Redo"},                                                // edit_redo
    {"Halbe Größe", "Half size"},                                           // view_half_size
    {"180°-Ansicht", "180° view"},                                          // view_rotated
    {"Gitter des Spiels (Mesh)", "Game grid (mesh)"},                       // view_mesh
    {"Tiefste Ebene", "Deepest level"},                                     // view_cut_level
    {"Hilfslinien anzeigen", "Show overlays"},                              // view_overlays
    {"Zellraster", "Cell grid"},                                            // view_grid
    {"Cursor", "Cursor"},                                                   // view_cursor
    {"Pinsel", "Brush"},                                                    // view_brush
    {"Markierungen", "Markers"},                                            // view_markers
    {"Fensteranordnung zurücksetzen", "Reset panel layout"},                // view_reset_layout
    {"Sprache", "Language"},                                                // language
    {"Oberflächengröße", "UI scale"},                                       // view_ui_scale
    {"Automatisch (Bildschirm)", "Automatic (display)"},                    // view_ui_scale_auto
    {"Werkzeuge", "Tools"},                                                 // panel_tools
    {"Eigenschaften", "Inspector"},                                         // panel_inspector
    {"Katalog", "Catalogue"},                                               // panel_catalogue
    {"Prüfung", "Validation"},                                              // panel_validation
    {"Verlauf", "History"},                                                 // panel_history
    {"Auswählen", "Select"},                                                // tool_select
    {"Gelände", "Terrain"},                                                 // tool_height
    {"Boden", "Ground"},                                                    // tool_ground
    {"Gebäude", "Buildings"},                                               // tool_building
    {"Stadt", "Town"},                                                      // tool_tower
    {"Gleise", "Rail"},                                                     // tool_rail
    {"Straßen", "Roads"},                                                   // tool_road
    {"Bahnhöfe", "Stations"},                                               // tool_station
    {"Abriss", "Demolish"},                                                 // tool_demolish
    {"Fahrzeuge", "Vehicles"},                                              // tool_vehicle
    {"Superprojekte", "Super Projects"},                                    // tool_super_project
    {"Szenario", "Scenario"},                                               // tool_scenario
    {"Folgt mit einem späteren Paket.", "Comes with a later package."},     // tool_later
    {"Heben, Senken, Einebnen, Glätten, Höhe setzen und Wasser mit dem runden Pinsel.",
     "Raise, lower, level, smooth, set height and water with the round brush."},  // tool_height_hint
    {"Arbeitsebene", "Working level"},                                            // working_level
    {"Oberfläche", "Surface"},                                                    // level_surface
    {"Pinselgröße", "Brush size"},                                                // brush_size
    {"Keine Zelle unter dem Mauszeiger", "No cell under the pointer"},            // no_cell
    {"Zelle", "Cell"},                                                            // cell
    {"Zelltyp", "Cell type"},                                                     // cell_type
    {"Gleiseintrag", "Track entry"},                                              // track_entry
    {"Höhe", "Height"},                                                           // height
    {"Ecken", "Corners"},                                                         // corners
    {"Gebäudezustand", "Building state"},                                         // building_state
    {"Landklasse", "Land class"},                                                 // landclass
    {"Stapel DB", "DB stack"},                                                    // stack_db
    {"Stapel DR", "DR stack"},                                                    // stack_dr
    {"Zellstapel belegt (DB)", "Cell stacks in use (DB)"},                        // catalogue_db
    {"Gleisstapel belegt (DR)", "Track stacks in use (DR)"},                      // catalogue_dr
    {"Katalogzeilen", "Catalogue rows"},                                          // catalogue_rows
    {"Prüfung läuft …", "Checking …"},                                            // validation_pending
    {"Keine Meldungen. Die Karte besteht die Regelprüfung.",
     "No messages. The map passes the checks."},           // validation_none
    {"Fehler", "Errors"},                                  // validation_error
    {"Warnungen", "Warnings"},                             // validation_warning
    {"Hinweise", "Notes"},                                 // validation_info
    {"Ausgangszustand", "Start"},                          // history_start
    {"ältere Schritte verworfen", "older steps dropped"},  // history_dropped
    {"schreibgeschützt", "read-only"},                     // read_only
    {"Originalkarte: bleibt unverändert, Änderungen nur mit „Speichern unter“.",
     "Original map: stays unchanged, save changes with \"Save as\" only."},              // read_only_hint
    {"aus einer Originalkarte: nur lokal", "derived from an original map: local only"},  // local_only
    {"ungespeichert", "unsaved"},                                                        // unsaved
    {"Ungespeicherte Änderungen verwerfen?", "Discard unsaved changes?"},                // discard_changes
    {"Die Karte hat ungespeicherte Änderungen. Speichern, verwerfen oder abbrechen?",
     "The map has unsaved changes. Save them, discard them or cancel?"},    // discard_message
    {"Verwerfen", "Discard"},                                               // discard_button
    {"Karteneditor verlassen", "Leave the map editor"},                     // exit_title
    {"Ungespeicherte Änderungen speichern?", "Save the unsaved changes?"},  // exit_save_question
    {"Nicht speichern", "Don't save"},                                      // exit_dont_save
    {"Hauptmenü", "Main menu"},                                             // exit_main_menu
    {"Karte öffnen", "Open map"},                                           // open_title
    {"Ordner (MAPnn oder SAVnn)", "Folder (MAPnn or SAVnn)"},               // open_folder
    {"Bekannte Karten", "Known maps"},                                      // open_known
    {"Speichern unter", "Save as"},                                         // save_as_title
    {"Ordnername", "Folder name"},                                          // save_as_name
    {"Zielordner", "Target folder"},                                        // save_as_target
    {"OK", "OK"},                                                           // ok
    {"Abbrechen", "Cancel"},                                                // cancel
    {"Geöffnet", "Opened"},                                                 // status_opened
    {"Öffnen fehlgeschlagen", "Open failed"},                               // status_open_failed
    {"Gespeichert", "Saved"},                                               // status_saved
    {"Speichern fehlgeschlagen", "Save failed"},                            // status_save_failed
    {"Abgelehnt", "Refused"},                                               // status_refused
    {"Eine Originalkarte wird nie überschrieben; bitte einen anderen Namen wählen.",
     "An original map is never overwritten; choose another name."},  // status_read_only_target
    {"Der Ordner existiert schon und stammt nicht vom Editor.",
     "The folder exists and was not written by the editor."},                            // status_target_exists
    {"Keine Änderung.", "No change."},                                                   // status_no_change
    {"Vorschaugrafik (ohne Spieldaten)", "Preview graphics (no game data)"},             // preview_graphics
    {"Exportieren", "Export"},                                                           // menu_export
    {"Kartenordner MAPnn ...", "MAPnn map folder ..."},                                  // export_map
    {"Szenario als Spielstand SAVnn ...", "Scenario as save SAVnn ..."},                 // export_save
    {"Mod-Paket ...", "Mod package ..."},                                                // export_package
    {"In DOSBox kopieren ...", "Copy to DOSBox ..."},                                    // export_dosbox
    {"Ziel (Ordner oder .zip)", "Target (folder or .zip)"},                              // export_target
    {"Vorhandenen Editor-Ordner überschreiben", "Overwrite an existing editor folder"},  // export_overwrite
    {"DOSBox-Laufwerk C (Ordner)", "DOSBox drive C (folder)"},                           // export_drive_c
    {"Platz (MAP01..MAP10)", "Slot (MAP01..MAP10)"},                                     // export_slot
    {"Autor", "Author"},                                                                 // export_author
    {"Lizenz (z. B. CC-BY-4.0)", "License (e.g. CC-BY-4.0)"},                            // export_license
    {"Mod-ID (leer = automatisch)", "Mod id (empty = automatic)"},                       // export_mod_id
    {"Als .zip", "As .zip"},                                                             // export_zip
    {"Exportiert", "Exported"},                                                          // status_exported
    {"Export abgelehnt", "Export refused"},                                              // status_export_refused
    {"Export blockiert durch Fehler:", "Export blocked by errors:"},                     // validation_blocking
    {"Aus Originalkarten abgeleitete Karten bleiben lokal: kein Mod-Paket.",
     "Maps derived from original maps stay local: no mod package."},  // export_local_only
    {"DOSBox ignoriert Startgeld und -datum; der SAVnn-Export übernimmt sie.",
     "DOSBox ignores start cash and date; the SAVnn export carries them."},  // export_save_hint
    {"Expertenmodus", "Expert mode"},                                        // view_expert
    {"Experte", "Expert"},                                                   // expert_badge
    {"Was ist hier?", "What is here?"},                                      // panel_info
    {"Hier ist keine Bodenart, sondern:", "No ground type here but:"},       // hint_no_ground
    {"Bodenart übernommen", "Ground type taken"},                            // ground_taken
    {"Hier kann keine Linie eines Super-Projekts liegen.",
     "No Super Project line can pass here."},  // hint_no_super_line
    {"Hier steht ein Gebäude oder liegt ein Gleis. Erst abreißen.",
     "A building or track is in the way. Demolish first."},                                      // hint_terrain_blocked
    {"Die Linie ist an den roten Feldern blockiert.", "The line is blocked at the red cells."},  // hint_line_blocked
    {"Unbegrenzter Katalog an (nur Remake)", "Unlimited catalogue on (remake-only)"},            // unlimited_on
    {"Unbegrenzter Katalog aus", "Unlimited catalogue off"},                                     // unlimited_off
    {"Zellen gefunden", "cells found"},                                                          // cells_found
    {"Nächster Befund", "Fix next"},                                                             // validation_fix_next
    {"Springt zum nächsten Befund mit Zelle (Fehler zuerst), zeigt ihn in der Karte und wählt die Zelle.",
     "Jumps to the next finding that has a cell (errors first), centres the map on it and selects the "
     "cell."},                                                                              // validation_fix_next_tip
    {"wird nach dem Strich neu geprüft", "re-checked after the stroke"},                    // validation_stale
    {"Klick auf einen Befund springt zur Zelle.", "Click a finding to jump to its cell."},  // validation_group_tip
    {"Letzten Schritt rückgängig machen", "Undo the last step"},                            // tip_undo
    {"Rückgängig gemachten Schritt wiederholen", "Redo the undone step"},                   // tip_redo
    {"Nichts zum Rückgängigmachen", "Nothing to undo"},                                     // tip_undo_none
    {"Nichts zu wiederholen", "Nothing to redo"},                                           // tip_redo_none
    {"Schritte", "steps"},                                                                  // history_count
    {"Dieser Befund hat keine Zelle.", "This finding has no cell."},                        // validation_no_cell
    {"Hilfe", "Help"},                                                                      // menu_help
    {"Tastenbelegung", "Key help"},                                                         // help_keys_item
    {"Tastenbelegung des Karteneditors", "Key help of the map editor"},                     // help_title
    {"Die linke Maustaste wirkt; das Mausrad zoomt, die mittlere Taste verschiebt die Karte.",
     "The left button acts; the wheel zooms, the middle button drags the map."},  // help_intro
    {"Tasten, die im Spiel neu belegt wurden, gelten auch im Editor.",
     "Keys rebound in the game apply in the editor too."},                                     // help_rebind
    {"Alte Tasten (gelten noch eine Version)", "Old keys (work for one more version)"},        // help_legacy_title
    {"Rechtsklick entfernt: jetzt Strg + Klick.", "Right click removes: now Ctrl + click."},   // help_legacy_right
    {"Bild auf / Bild ab: Ebene, jetzt E / Q.", "Page Up / Page Down: level, now E / Q."},     // help_legacy_pages
    {"Strg + Mausrad: Ebene, jetzt Alt + Mausrad.", "Ctrl + wheel: level, now Alt + wheel."},  // help_legacy_wheel
    {"Anders als im Spiel", "Different from the game"},                                        // help_diff_title
    {"Strg + Klick oder Rechtsklick: entfernen, senken, aufheben.",
     "Ctrl + click or right click: remove, lower, pick up."},  // help_diff_secondary
    {"Umschalt + Klick baut über das, was dort steht.",
     "Shift + click builds over what stands there."},                                               // help_diff_over
    {"Alt + Mausrad wechselt die Arbeitsebene.", "Alt + wheel changes the working level."},         // help_diff_wheel
    {"Taste", "Key"},                                                                               // tip_key
    {"Zellen ansehen und im Inspektor prüfen.", "Look at cells and check them in the inspector."},  // tip_tool_select
    {"Gelände heben, senken, ebnen, glätten oder fluten.",
     "Raise, lower, level, smooth or flood the terrain."},  // tip_tool_height
    {"Boden malen: freies Land, Feld, Wald, gekauftes Land.",
     "Paint ground: open land, farmland, forest, bought land."},  // tip_tool_ground
    {"Gebäude des Spielers, Fabriken und Materialhaufen setzen.",
     "Place the player's buildings, factories and material piles."},  // tip_tool_building
    {"Häuser, Wohnblöcke und Hochhäuser der Stadt setzen.",
     "Place the town's houses, apartment blocks and high-rises."},  // tip_tool_tower
    {"Gleise bauen und entfernen.", "Build and remove track."},     // tip_tool_rail
    {"Straßen bauen und entfernen.", "Build and remove roads."},    // tip_tool_road
    {"Bahnhöfe und Haltestellen bauen, vergrößern und entfernen.",
     "Build, expand and remove stations and bus stops."},                         // tip_tool_station
    {"Abreißen, was auf der Zelle steht.", "Demolish what stands on the cell."},  // tip_tool_demolish
    {"Fahrzeuge kaufen, aufstellen, wenden und verkaufen.", "Buy, place, turn and sell vehicles."},  // tip_tool_vehicle
    {"Die Linien der Superprojekte setzen und entfernen.",
     "Set and clear the lines of the Super Projects."},  // tip_tool_super_project
    {"Name, Startansicht, Kredite und Kapital der Karte.",
     "The map's name, start view, loans and capital."},               // tip_tool_scenario
    {"(ohne Namen)", "(no name)"},                                    // map_no_name
    {"Szenario übernommen", "Scenario applied"},                      // status_scenario_applied
    {"Änderung(en)", "change(s)"},                                    // scenario_changes
    {"Nur-Remake-Optionen", "remake-only options"},                   // scenario_remake_options
    {"Automatische Sicherung dieser Karte", "Autosave of this map"},  // open_autosave
    {"Benutzerordner nicht gesperrt", "User folder not locked"},      // user_folder_unlocked
    {"Warten: ein anderes Programm schreibt in", "Waiting: another program is writing into"},  // status_folder_busy
}};

// A missing row would leave null texts at the end of the table.
constexpr bool all_rows_filled() {
  // Looks for rows the initialiser did not supply. The array takes its size from Str::count_, and
  // rows left out are zero-initialised, so both pointers are null. With one row too few, the last
  // row is the empty one, wherever the text was forgotten. The test cannot see the order: two
  // exchanged rows pass it and show each other's text.
  for (const Entry& e : kTexts)
    if (e.de == nullptr || e.en == nullptr) return false;
  return true;
}
// Turns a forgotten text into a build error, so tr() can hand out the pointers without testing
// them for null. The opposite mistake, more rows than enumeration values, is already rejected by
// the array's fixed size. A new Str therefore needs its row at the same position, not just
// somewhere in the table.
static_assert(all_rows_filled(), "every Str needs a row in kTexts");

// A known edition of the game: the id used as the key, followed by its display name in German and
// English.
struct Edition {
  // A string_view, so the comparison in edition_label() is by content and not by address.
  std::string_view id;
  const char* de;
  const char* en;
};

// Searched by id, so unlike kTexts the order of the rows carries no meaning. An id without a row
// is still displayable, because edition_label() then returns the id itself. The array size has to
// be raised together with the rows.
constexpr std::array<Edition, 7> kEditions{{
    {"de-cd", "Deutsche CD", "German CD"},
    {"us-cd-meridan", "US-CD (Meridan)", "US CD (Meridan)"},
    {"us-meridan-netplay", "US-CD (Netplay)", "US CD (netplay)"},
    {"fr-cd", "Französische CD", "French CD"},
    {"en-floppy-a", "Diskette (EN)", "Floppy (EN)"},
    {"en-floppy-v1122", "Diskette (EN, v1.122)", "Floppy (EN, v1.122)"},
    {"de-floppy-v106", "Diskette (DE, v1.06)", "Floppy (DE, v1.06)"},
}};

// The English labels of undo steps (stroke names, terrain operations, command names) and their
// German words.
constexpr std::array<Entry, 78> kStepWords{{
    {"Boden malen", "paint ground"},
    {"Gebäude setzen", "place building"},
    {"Stadt malen", "paint town"},
    {"Stadt räumen", "clear town"},
    {"Malen", "paint"},
    {"Gelände", "terrain"},
    {"Höhe heben", "raise height"},
    {"Höhe senken", "lower height"},
    {"Superprojekt setzen", "set super project"},
    {"Superprojekt entfernen", "clear super project"},
    {"Szenario", "scenario"},
    {"Katalog verdichten", "compact catalogue"},
    {"heben", "raise"},
    {"senken", "lower"},
    {"einebnen", "level"},
    {"glätten", "smooth"},
    {"Höhe setzen", "set"},
    {"Wasser", "water"},
    {"Zellstapel setzen", "set_cell_stack"},
    {"Feldstufe setzen", "set_crop_stage"},
    {"Materialhaufen setzen", "set_material_pile"},
    {"Fabrik setzen", "place_factory"},
    {"Filiale hinzufügen", "add_subsidiary"},
    {"Filiale entfernen", "remove_subsidiary"},
    {"Höhe setzen", "set_height"},
    {"Zellbild setzen", "set_cell_sprite"},
    {"Gleisbild setzen", "set_track_sprite"},
    {"Gebäudezustand setzen", "set_building_state"},
    {"Kartenname setzen", "set_map_name"},
    {"Szenario-Profil setzen", "set_scenario_profile"},
    {"Startansicht setzen", "set_start_camera"},
    {"Kredit setzen", "set_loan"},
    {"Stammkapital setzen", "set_stammkapital"},
    {"Konjunktur-Index setzen", "set_economy_index"},
    {"Hochhaus setzen", "set_tower"},
    {"Hochhaus entfernen", "remove_tower"},
    {"Portal setzen", "set_portal"},
    {"Gleisstück setzen", "set_track_piece"},
    {"Haltestellennamen setzen", "set_stop_name"},
    {"Weichen reparieren", "repair_junctions"},
    {"Fahrzeugnamen setzen", "set_vehicle_name"},
    {"Superprojekt setzen", "set_super_project"},
    {"Superprojekt entfernen", "clear_super_project"},
    // The transport, vehicle and town tools' steps ("remove <step>" is "<Schritt> entfernen").
    {"Gleis", "rail"},
    {"Straße", "road"},
    {"Gleistunnel", "rail tunnel"},
    {"Straßentunnel", "road tunnel"},
    {"Gleisbrücke", "rail bridge"},
    {"Straßenbrücke", "road bridge"},
    {"Einschienenbahn", "monorail"},
    {"Gleisrampe", "rail slope"},
    {"Straßenrampe", "road slope"},
    {"Portal", "portal"},
    {"Gleisstück", "track piece"},
    {"Bahnhof", "station"},
    {"Bushaltestelle", "bus stop"},
    {"Bahnhof erweitern", "expand station"},
    {"Bahnhof verkleinern", "reduce station"},
    {"Abriss", "demolish"},
    {"Fahrzeug setzen", "place vehicle"},
    {"Fahrzeug wenden", "reverse vehicle"},
    {"Fahrzeug", "vehicle"},
    {"Hochhaus setzen", "place tower"},
    {"Hochhaus", "tower"},
    // The game's commands as editor scripts name them.
    {"Strecke ziehen", "track_drag"},
    {"Rampe", "track_slope"},
    {"Bahnhof-Werkzeug", "station_tool"},
    {"Bahnhofsstufe", "station_stage"},
    {"Fahrzeug setzen", "vehicle_place"},
    {"Fahrzeug entfernen", "vehicle_remove"},
    {"Fahrzeug wenden", "vehicle_reverse"},
    {"Gebäude setzen", "building_place"},
    {"Portal bauen", "portal_build"},
    {"Fahrzeug kaufen", "vehicle_buy"},
    {"Fahrzeug verkaufen", "vehicle_sell"},
    {"Fahrmonate setzen", "schedule_months"},
    {"Fahrplan ändern", "schedule_stop"},
    {"Abfahrt setzen", "schedule_set"},
}};

// Finds the German words for one complete English label, or returns null if there are none. It
// knows nothing of prefixes; step_label() takes those off and calls it again with the rest.
// Several English keys may share German words: "set" and "set_height" both give "Höhe setzen". The
// result points to a string literal, so it stays valid and must not be freed.
const char* step_word(std::string_view en) noexcept {
  // A linear search in which the first equal key wins. Each row is read as a C string, so none may
  // have a null key. The size of kStepWords has to equal the number of its rows for that reason: a
  // larger size would append empty rows, and comparing a string_view with a null pointer is
  // undefined. No assertion guards this table as one does kTexts.
  for (const Entry& e : kStepWords)
    if (en == e.en) return e.de;
  // This key is matched outside the table and behaves like a row of it, also after a prefix:
  // "script set_junction_choice" becomes "Skript: Weichenwahl setzen".
  if (en == "set_junction_choice") return "Weichenwahl setzen";
  return nullptr;
}

}  // namespace

// Translates the label of an undo step for display, trying the most specific reading first: the
// whole label, then "remove" plus a known step, then the two group prefixes. The strokes and tool
// commands of the shell pass their labels here, for example "paint town", which gives "Stadt
// malen". Rewording such a label in the calling code without changing its row in kStepWords makes
// the German interface show the English text. The result is a string of its own, independent of
// the label's storage.
std::string step_label(std::string_view label, Lang lang) {
  // Labels are English already, so they are returned as they are for any language but German.
  // Command names keep their underscores: "set_tower" is shown as "set_tower".
  if (lang != Lang::de) return std::string(label);
  // The whole label has to be tried before any prefix is removed, so that a label with its own row
  // keeps its own wording. "terrain" alone matches here and gives "Gelände"; it lacks the trailing
  // space that the prefix test below asks for.
  if (const char* word = step_word(label)) return word;
  // The space belongs to the test. It keeps command names such as "remove_tower" out of this
  // branch; they have rows of their own and were matched above.
  if (label.starts_with("remove ")) {
    // Seven is the length of "remove " with its space. "remove rail" leaves "rail", finds "Gleis"
    // and becomes "Gleis entfernen", as German puts the verb last. If the rest is unknown, the
    // function goes on and in the end returns the English label.
    if (const char* word = step_word(label.substr(7))) return std::string(word) + " entfernen";
  }
  // "terrain <operation>" and "script <command>"
  for (const auto& [prefix, de] : {std::pair<std::string_view, std::string_view>{"terrain ", "Gelände: "},
                                   std::pair<std::string_view, std::string_view>{"script ", "Skript: "}}) {
    // Both prefixes end in a space, so a longer word that merely begins with "terrain" or "script"
    // is not split. A label can match one of the two at most.
    if (!label.starts_with(prefix)) continue;
    // A view into the caller's label, without a copy. It may be empty if nothing follows the
    // prefix; no row has an empty key, so the label then stays as it is.
    const std::string_view rest = label.substr(prefix.size());
    // The prefix is translated only together with a known rest, which avoids half-German labels.
    // "terrain raise" becomes "Gelände: heben" and "script track_drag" becomes "Skript: Strecke
    // ziehen". The rest is looked up as one piece, so "script remove tower" finds nothing here,
    // although "remove tower" alone would be translated.
    if (const char* word = step_word(rest)) return std::string(de) + word;
  }
  // No reading matched, so the English label is shown in full, with any prefix. A step without a
  // German row thus remains recognisable instead of appearing blank.
  return std::string(label);
}

// Returns the text of an id and never null, which lets callers pass the result straight to
// functions that expect a C string. The pointer refers to a literal that lives as long as the
// program, so it can be kept and must not be freed. Any language other than German gives English;
// the shell asks for English explicitly when it logs a tool change, so the log does not depend on
// the interface language.
const char* tr(Str id, Lang lang) noexcept {
  // The conversion to an unsigned type lets one comparison cover both ends: a negative value would
  // turn into a very large index.
  const auto index = static_cast<std::size_t>(id);
  // Str::count_ equals the table size and so ends up here too, as does any value cast from a
  // number beyond the enumeration. The visible "?" takes the place of a read past the end of the
  // table.
  if (index >= kTexts.size()) return "?";
  return lang == Lang::de ? kTexts[index].de : kTexts[index].en;
}

// Gives the display name of an edition: "de-cd" becomes "Deutsche CD" in German and "German CD" in
// English. The match is exact and sensitive to case.
std::string edition_label(std::string_view id, Lang lang) {
  for (const Edition& e : kEditions)
    if (e.id == id) return lang == Lang::de ? e.de : e.en;
  // An id that is not in the table is returned unchanged, and an empty id gives an empty text.
  // Callers that have to tell known editions from unknown ones cannot do so from this result
  // alone.
  return std::string(id);
}

}  // namespace vlk::editor_ui
