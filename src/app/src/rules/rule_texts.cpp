/*
 * Holds the German and English captions and explanations of the rules and works out where a
 * caption sits in the bar of a rule cell. Two constant tables are keyed by the same ids, and one
 * template searches either of them and passes the text found through to_game_text(). An unknown id
 * gives an empty string, which the rules page takes as the sign to show the id itself. Apart from
 * the tables there is no shared state, so the functions can be called in any order.
 */
#include <vlk/app/rules/rule_texts.hpp>

#include <array>

namespace vlk::app {
namespace {

// A row of the caption table. lookup() and ids_of() are templates that read the members by name,
// so id, de and en must keep these names here and in Detail.
struct Label {
  // Must equal the option id exactly, including the suffix of a number option:
  // "tweak.start_capital" is the switch and "tweak.start_capital.amount" its sum. Captions may
  // repeat, as "Betrag" does, but ids may not, since a search stops at the first match.
  std::string_view id;
  // Views of string literals, which last for the whole run, so rows can be copied without owning
  // any text.
  std::string_view de;
  // Also serves every language other than German, because lookup() tests for German alone.
  std::string_view en;
};

// A row of the explanation table. Its array has a fixed length: a surplus entry does not compile,
// while a missing one leaves a row with an empty id that ids_of() would list. The length must
// therefore change together with the entries, and the same holds for the captions.
struct Detail {
  // The two tables are searched separately, so an option needs a row in both to have a caption and
  // an explanation.
  std::string_view id;
  // A "\n" ends a paragraph. Neighbouring literals are joined by the compiler, so a source line
  // without "\n" simply runs on and needs its own blank at the break. The first paragraph of a
  // switch starts with ORIGINAL, the next with BEHEBUNG for a fix or ÄNDERUNG for a tweak or
  // extra; KOSTEN, WICHTIG or HINWEIS may follow.
  std::string_view de;
  // Has the same paragraphs as the German text, headed FIX or TWEAK and, where needed, COST,
  // IMPORTANT or NOTE. A change of one language has to be made in the other as well, since nothing
  // compares them.
  std::string_view en;
};

// Captions fit a rule cell's caption bar: 9 pixels a character, 4 a blank, 186 pixels in all
// (less the new-game badge on the start-capital switch).
constexpr std::array<Label, 85> kLabels{{
    {"fix.economy.saturating_cash", "Kasse ohne Überlauf", "Cash never wraps"},
    {"fix.economy.stop_upkeep_size", "Busstopp-Unterhalt", "Bus stop upkeep"},
    {"fix.economy.dividend_signed_change", "Dividende sinkt auch", "Dividend also falls"},
    {"fix.economy.leap_day_loans", "Kredite am 29. Februar", "Loans due 29 February"},
    {"fix.economy.keep_tax_on_load", "Steuer beim Laden", "Tax kept on loading"},
    {"fix.economy.no_milestone_marker", "Kassenstufen bleiben", "Cash levels kept"},
    {"fix.economy.vehicle_value_sell_mode", "Fahrzeugwert fest", "Steady vehicle value"},
    {"fix.economy.report_after_load", "Jahresbericht geladen", "Report after loading"},
    {"fix.land.valuation_xy", "Landwert je Feld", "Land value per cell"},
    {"fix.land.last_row", "Letzte Kartenzeile", "Last map row"},
    {"fix.transport.station_track_field", "Gleisfeld im Bahnhof", "Station track field"},
    {"fix.transport.schedule_12_13", "Fahrplan 12 und 13", "Timetable 12 and 13"},
    {"fix.transport.station_revenue_stat", "Bahnhofsumsatz", "Station revenue"},
    {"fix.transport.boarding_cost_category", "Buskosten gebucht", "Bus costs booked"},
    {"fix.transport.freight_income", "Frachterlös", "Freight income"},
    {"fix.transport.no_self_block", "Zug blockt sich nicht", "No self-blocking"},
    {"fix.transport.bus_sale", "Busverkauf ohne Geld", "Sell bus without cash"},
    {"fix.transport.removal_fee", "Gebühr beim Entfernen", "Removal fee"},
    {"fix.transport.bus_on_monorail", "Kein Bus auf S-Bahn", "No bus on monorail"},
    {"fix.transport.remove_on_slope", "Entfernen am Hang", "Remove on a slope"},
    {"fix.transport.reversal_sprites", "Wenden ohne Fehler", "Clean reversal"},
    {"fix.transport.station_stat_cap", "Bahnhofsstatistik", "Station statistics"},
    {"fix.transport.signed_demand", "Negative Nachfrage", "Negative demand"},
    {"fix.construction.drag_price_overflow", "Preis langer Strecken", "Long track price"},
    {"fix.construction.slope_price", "Preis der Rampe", "Slope price"},
    {"fix.construction.station_price", "Preis des Bahnhofs", "Station price"},
    {"fix.construction.super_project_cost", "Superprojektkosten", "Super project cost"},
    {"fix.city.growth_period", "Wachstumsrunde", "Growth round"},
    {"fix.city.jitter_range_check", "Wachstum am Rand", "Growth at map edge"},
    {"fix.city.all_building_types", "Alle Gebäudearten", "All building types"},
    {"fix.city.material_check", "Baustoff für Wachstum", "Growth material"},
    {"fix.city.growth_view_independent", "Wachstum ohne Ansicht", "Growth ignores view"},
    {"fix.city.stats_start_at_zero", "Stadtsummen ab null", "City sums from zero"},
    {"fix.market.stock_base_prices", "Basiskurse der Aktien", "Share base prices"},
    {"fix.market.percent_overflow", "Kursprozente", "Price percentages"},
    {"fix.market.takeover_check", "Übernahmeprüfung", "Takeover check"},
    {"fix.market.takeover_warning", "Übernahmewarnung", "Takeover warning"},
    {"fix.market.sell_fee", "Verkaufsgebühr", "Sale fee"},
    {"fix.news.price_op_overflow", "Kurse in Nachrichten", "Prices in news"},
    {"fix.news.keep_scenario", "Szenario bleibt", "Scenario kept"},
    {"fix.news.group_counter_floor", "Nachrichtenzähler", "News counter"},
    {"fix.news.summer_mask", "Sommernachrichten", "Summer news"},
    {"fix.news.pick_any_candidate", "Nachrichtenauswahl", "News choice"},
    {"fix.news.cooldown_replace", "Nachrichtenpause", "News pause"},
    {"fix.ui.boerse_refresh", "Börse zeigt sofort", "Exchange shows at once"},
    {"fix.ui.message_overflow", "Lange Meldungen", "Long messages"},
    {"tweak.bank_always_open", "Bank immer offen", "Bank always open"},
    {"tweak.no_tax", "Keine Steuer", "No tax"},
    {"tweak.monthly_payment", "Monatliche Zahlung", "Monthly payment"},
    {"tweak.monthly_payment.amount", "Betrag", "Amount"},
    {"tweak.start_capital", "Startgeld", "Start capital"},
    {"tweak.start_capital.amount", "Betrag", "Amount"},
    {"tweak.higher_loan_limit", "Höhere Kreditgrenze", "Higher loan limit"},
    {"tweak.higher_loan_limit.percent", "Prozent der Aktiva", "Percent of assets"},
    {"tweak.real_time_rng", "Zufall nach Uhrzeit", "Real-time random"},
    {"tweak.full_share_volume", "Volles Aktienvolumen", "Full share volume"},
    {"tweak.unlimited_catalogue", "Unbegrenzte Bauteile", "Unlimited stacks"},
    {"tweak.cash_64bit", "Kasse bis 9999 Bio. DM", "Cash up to 9,999 TN DM"},
    {"preset.endless", "Endlosspiel", "Endless game"},
    {"tweak.no_win", "Kein Sieg durch Kasse", "No win by cash"},
    {"tweak.no_bankruptcy", "Kein Bankrott", "No bankruptcy"},
    {"tweak.no_takeover", "Keine Übernahme", "No takeover"},
    {"tweak.no_year_limit", "Kein Ende im Jahr 999", "No end in year 999"},
    {"extra.auto_connect", "Rampen verbinden", "Auto-connect ramps"},
    {"extra.station_rails", "Bahnhof mit Gleisen", "Station with rails"},
    {"extra.project_map", "Projekt auf Karte", "Project on map"},
    {"extra.build_over", "Überbauen (Shift)", "Build over (Shift)"},
    {"extra.sp_build_over", "Projekt überbaut", "Project builds over"},
    {"extra.reserve_buildings", "Gebäude vormerken", "Reserve buildings"},
    {"tweak.player_portals", "Eigene Randportale", "Own edge portals"},
    {"tweak.player_portals.amount", "Grundgebühr", "Base fee"},
    {"tweak.player_portals.class.amount", "Je Stadtgrößenstufe", "Per city size class"},
    {"tweak.land_content_surcharge", "Aufpreis für Inhalt", "Land surcharge"},
    {"tweak.land_content_surcharge.field.percent", "Feld, Prozent", "Field, percent"},
    {"tweak.land_content_surcharge.house.percent", "Haus, Prozent", "House, percent"},
    {"tweak.demolish_town", "Stadt abreißen", "Demolish town"},
    {"tweak.monorail_any_platform", "S-Bahn an jedem Gleis", "Monorail any track"},
    {"tweak.flexible_tunnels", "Freie Tunnel", "Flexible tunnels"},
    {"tweak.free_building_placement", "Freie Gebäudeplätze", "Free building places"},
    {"tweak.freight_stop_control", "Fracht je Halt", "Freight per stop"},
    {"tweak.larger_country_station", "Größerer Landbahnhof", "Expand small station"},
    {"tweak.green_without_material", "Grün ohne Baustoff", "Parks need no material"},
    {"tweak.more_ports", "Mehr Häfen", "More ports"},
    {"tweak.more_airports", "Mehr Flughäfen", "More airports"},
    {"tweak.more_buses", "Bis zu 30 Busse", "Up to 30 buses"},
}};

// Switches tell first what the DOS game does, then what the switch changes; number options and
// the preset have one paragraph.
constexpr std::array<Detail, 85> kDetails{{
    {"fix.economy.saturating_cash",
     "ORIGINAL: Zinsen, Dividenden, Steuer und Tilgungen können die Kasse überlaufen lassen.\n"
     "BEHEBUNG: Diese Buchungen halten die Kasse in ihren Grenzen.",
     "ORIGINAL: Interest, dividends, tax and repayments can make the cash wrap around.\n"
     "FIX: These bookings keep the cash within its limits."},
    {"fix.economy.stop_upkeep_size",
     "ORIGINAL: Der Unterhalt eines Busstopps richtet sich nach dem Bahnhof mit derselben Nummer.\n"
     "BEHEBUNG: Er richtet sich nach der Größe des Busstopps selbst.",
     "ORIGINAL: A bus stop's upkeep follows the station with the same number.\n"
     "FIX: It follows the size of the bus stop itself."},
    {"fix.economy.dividend_signed_change",
     "ORIGINAL: Ein Kurs unter dem des letzten Samstags senkt die Dividende nicht.\n"
     "BEHEBUNG: Ein fallender Kurs senkt die Dividende, ein steigender hebt sie.",
     "ORIGINAL: A share price below last Saturday's does not lower the dividend.\n"
     "FIX: A falling price lowers the dividend, a rising one raises it."},
    {"fix.economy.leap_day_loans",
     "ORIGINAL: Ein Kredit, der am 29. Februar eines Jahres ohne diesen Tag fällig wäre, wird nie getilgt.\n"
     "BEHEBUNG: Er wird am 28. Februar angemahnt und getilgt.",
     "ORIGINAL: A loan due on 29 February of a year without that day is never repaid.\n"
     "FIX: It is reminded and repaid on 28 February."},
    {"fix.economy.keep_tax_on_load",
     "ORIGINAL: Das Laden eines Spielstands löscht die fällige Steuer.\n"
     "BEHEBUNG: Zwischen April und Juni bleibt sie fällig und wird am 1. Juni bezahlt.",
     "ORIGINAL: Loading a game clears the tax due.\n"
     "FIX: Between April and June it stays due and is paid on 1 June."},
    {"fix.economy.no_milestone_marker",
     "ORIGINAL: Unbezahlte Steuer oder Tilgung verstellt die Kassenstufe der Meldungen.\n"
     "BEHEBUNG: Die Kassenstufe bleibt, wie sie war.",
     "ORIGINAL: Unpaid tax or repayments upset the cash level of the messages.\n"
     "FIX: The cash level stays as it was."},
    {"fix.economy.vehicle_value_sell_mode",
     "ORIGINAL: Der monatliche Fahrzeugwert sinkt, während das Zugfenster auf Verkaufen steht.\n"
     "BEHEBUNG: Der Wert hängt nicht vom Fenster ab.",
     "ORIGINAL: The monthly vehicle value drops while the train window is set to selling.\n"
     "FIX: The value does not depend on the window."},
    {"fix.economy.report_after_load",
     "ORIGINAL: Ein Spiel, das vor dem ersten neuen Spiel geladen wurde, bekommt keinen Jahresbericht.\n"
     "BEHEBUNG: Der Bericht am 1. April kommt immer.",
     "ORIGINAL: A game loaded before the first new game gets no annual report.\n"
     "FIX: The report on 1 April always comes."},
    {"fix.land.valuation_xy",
     "ORIGINAL: Der Grundstückswert nimmt den Preis eines Feldes mit vertauschter Zeile und Spalte.\n"
     "BEHEBUNG: Jedes Feld zählt mit seinem eigenen Preis.",
     "ORIGINAL: The land value takes a cell's price with row and column swapped.\n"
     "FIX: Every cell counts with its own price."},
    {"fix.land.last_row",
     "ORIGINAL: Die letzte Zeile der Karte fehlt im Grundstückswert.\n"
     "BEHEBUNG: Sie zählt mit.",
     "ORIGINAL: The last map row is missing from the land value.\n"
     "FIX: It counts too."},
    {"fix.transport.station_track_field",
     "ORIGINAL: Ob ein Zug im Bahnhof hält, liest das Spiel aus dem falschen Gleisfeld.\n"
     "BEHEBUNG: Es liest das Gleisfeld des Feldes, auf dem der Zug steht.",
     "ORIGINAL: Whether a train stops in a station is read from the wrong track field.\n"
     "FIX: It is read from the field of the cell the train stands on."},
    {"fix.transport.schedule_12_13",
     "ORIGINAL: Die Fahrplanwerte 12 und 13 lassen den Zug nicht halten.\n"
     "BEHEBUNG: Sie halten eine Stunde wie der Wert 14.",
     "ORIGINAL: The timetable values 12 and 13 do not stop the train.\n"
     "FIX: They stop it for one hour like the value 14."},
    {"fix.transport.station_revenue_stat",
     "ORIGINAL: Die Umsatzstatistik eines Bahnhofs zählt das Vierfache der Einnahme.\n"
     "BEHEBUNG: Sie zählt die gebuchte Einnahme.",
     "ORIGINAL: A station's revenue statistic counts four times the income.\n"
     "FIX: It counts the booked income."},
    {"fix.transport.boarding_cost_category",
     "ORIGINAL: Die Einstiegskosten der Busse landen bei den Zugkosten.\n"
     "BEHEBUNG: Sie werden als Buskosten gebucht.",
     "ORIGINAL: The boarding costs of buses are booked as train costs.\n"
     "FIX: They are booked as bus costs."},
    {"fix.transport.freight_income",
     "ORIGINAL: Der Frachterlös läuft bei langen Fahrten in 16 Bit über.\n"
     "BEHEBUNG: Er wird ohne Überlauf gerechnet.",
     "ORIGINAL: Freight income wraps in 16 bits on long runs.\n"
     "FIX: It is reckoned without wrapping."},
    {"fix.transport.no_self_block",
     "ORIGINAL: Ein fahrender Zug kann an seinen eigenen Wagen hängen bleiben.\n"
     "BEHEBUNG: Die eigenen Wagen blockieren ihn nicht.",
     "ORIGINAL: A moving train can get stuck on its own cars.\n"
     "FIX: Its own cars never block it."},
    {"fix.transport.bus_sale",
     "ORIGINAL: Zum Verkauf eines Busses muss Geld in der Kasse sein.\n"
     "BEHEBUNG: Der Verkauf braucht kein Geld.",
     "ORIGINAL: Selling a bus needs cash in the till.\n"
     "FIX: Selling a bus needs no cash."},
    {"fix.transport.removal_fee",
     "ORIGINAL: Das Entfernen eines Fahrzeugs kostet die doppelte Gebühr des gewählten Fahrzeugs.\n"
     "BEHEBUNG: Es kostet einmal die Gebühr des entfernten Fahrzeugs.",
     "ORIGINAL: Removing a vehicle costs twice the fee of the selected vehicle.\n"
     "FIX: It costs the fee of the removed vehicle once."},
    {"fix.transport.bus_on_monorail",
     "ORIGINAL: Ein Bus lässt sich auf S-Bahn-Gleise setzen.\n"
     "BEHEBUNG: Busse stehen nur auf Straßen.",
     "ORIGINAL: A bus can be placed on monorail track.\n"
     "FIX: Buses stand on roads only."},
    {"fix.transport.remove_on_slope",
     "ORIGINAL: Ein Fahrzeug auf einer Rampe lässt sich nicht entfernen.\n"
     "BEHEBUNG: Es lässt sich auch dort entfernen.",
     "ORIGINAL: A vehicle on a slope cannot be removed.\n"
     "FIX: It can be removed there too."},
    {"fix.transport.reversal_sprites",
     "ORIGINAL: Beim Wenden zeigen Wagen auf Rampen und Ebenen falsche Bilder.\n"
     "BEHEBUNG: Sie zeigen dieselben Bilder wie beim Fahren.",
     "ORIGINAL: On reversing, cars on slopes and levels show the wrong pictures.\n"
     "FIX: They show the same pictures as when moving."},
    {"fix.transport.station_stat_cap",
     "ORIGINAL: Die Bahnhofsstatistik kann über ihre Grenze laufen und negativ werden.\n"
     "BEHEBUNG: Sie bleibt bei 30.000 stehen.",
     "ORIGINAL: The station statistics can run past their limit and turn negative.\n"
     "FIX: They stop at 30,000."},
    {"fix.transport.signed_demand",
     "ORIGINAL: Eine negative Nachfrage lässt viele Fahrgäste einsteigen.\n"
     "BEHEBUNG: Bei negativer Nachfrage steigt niemand ein.",
     "ORIGINAL: A negative demand lets many passengers board.\n"
     "FIX: With a negative demand nobody boards."},
    {"fix.construction.drag_price_overflow",
     "ORIGINAL: Der Preis einer sehr langen gezogenen Strecke läuft in 16 Bit über.\n"
     "BEHEBUNG: Er wird ohne Überlauf gerechnet.",
     "ORIGINAL: The price of a very long dragged line wraps in 16 bits.\n"
     "FIX: It is reckoned without wrapping."},
    {"fix.construction.slope_price",
     "ORIGINAL: Für eine Rampe muss nur ein Viertel des Preises in der Kasse sein.\n"
     "BEHEBUNG: Der volle Preis muss bezahlbar sein.",
     "ORIGINAL: A slope needs only a quarter of its price in the till.\n"
     "FIX: The full price must be affordable."},
    {"fix.construction.station_price",
     "ORIGINAL: Ein Bahnhof prüft den Preis nicht voll und behält das Geld, wenn er nicht entstehen kann.\n"
     "BEHEBUNG: Der volle Preis wird geprüft und ohne Bahnhof erstattet.",
     "ORIGINAL: A station does not check its full price and keeps the money when it cannot be made.\n"
     "FIX: The full price is checked and refunded when no station is made."},
    {"fix.construction.super_project_cost",
     "ORIGINAL: Die Kosten eines Superprojekts laufen in 16 Bit über, ein teures Projekt kann Geld bringen.\n"
     "BEHEBUNG: Die Annahme kostet den wirklichen Preis.",
     "ORIGINAL: A super project's costs wrap in 16 bits, so a dear project can pay you.\n"
     "FIX: Accepting it costs the real price."},
    {"fix.city.growth_period",
     "ORIGINAL: Das Stadtwachstum läuft in Runden von 101 Schritten, einer davon ohne Wirkung.\n"
     "BEHEBUNG: Eine Runde hat 100 Schritte.",
     "ORIGINAL: Town growth runs in rounds of 101 steps, one of them idle.\n"
     "FIX: A round has 100 steps."},
    {"fix.city.jitter_range_check",
     "ORIGINAL: Ein Bauplatz der Stadt kann über den Kartenrand hinaus verschoben werden.\n"
     "BEHEBUNG: Solche Bauplätze werden verworfen.",
     "ORIGINAL: A town building site can be pushed past the map edge.\n"
     "FIX: Such sites are dropped."},
    {"fix.city.all_building_types",
     "ORIGINAL: Einige Gebäudearten wachsen in der Stadt nie.\n"
     "BEHEBUNG: Alle Gebäudearten können wachsen.",
     "ORIGINAL: Some building types never grow in a town.\n"
     "FIX: Every building type can grow."},
    {"fix.city.material_check",
     "ORIGINAL: Das Wachstum prüft nur, ob eine Einheit Baustoff da ist.\n"
     "BEHEBUNG: Es prüft die vollen Kosten.",
     "ORIGINAL: Growth checks only for one unit of material.\n"
     "FIX: It checks the full cost."},
    {"fix.city.growth_view_independent",
     "ORIGINAL: Das Wachstum hängt davon ab, welche Ansicht die Karte zeigt.\n"
     "BEHEBUNG: Die Ansicht spielt keine Rolle.",
     "ORIGINAL: Growth depends on which view the map shows.\n"
     "FIX: The view plays no part."},
    {"fix.city.stats_start_at_zero",
     "ORIGINAL: Die stündlichen Summen von Stadtgröße und Einwohnern beginnen mit altem Wert.\n"
     "BEHEBUNG: Sie beginnen bei null wie beim Laden.",
     "ORIGINAL: The hourly sums of town size and residents start from an old value.\n"
     "FIX: They start from zero as on loading."},
    {"fix.market.stock_base_prices",
     "ORIGINAL: Die Basiskurse der Aktien kommen aus falschen Daten.\n"
     "BEHEBUNG: Sie kommen aus der Basisdatei des Spiels.",
     "ORIGINAL: The base prices of the shares come from the wrong data.\n"
     "FIX: They come from the game's base file."},
    {"fix.market.percent_overflow",
     "ORIGINAL: Die täglichen Kursprozente laufen in 16 Bit über.\n"
     "BEHEBUNG: Sie werden in 32 Bit gerechnet.",
     "ORIGINAL: The daily price percentages wrap in 16 bits.\n"
     "FIX: They are reckoned in 32 bits."},
    {"fix.market.takeover_check",
     "ORIGINAL: Ohne Handel in der Woche entfällt die Übernahmeprüfung.\n"
     "BEHEBUNG: Sie läuft jede Woche.",
     "ORIGINAL: Without trading in a week the takeover check is skipped.\n"
     "FIX: It runs every week."},
    {"fix.market.takeover_warning",
     "ORIGINAL: Bei wenigen Aktien läuft die Schwelle der Übernahmewarnung über.\n"
     "BEHEBUNG: Die Schwelle bleibt richtig.",
     "ORIGINAL: With few shares the takeover warning threshold wraps.\n"
     "FIX: The threshold stays right."},
    {"fix.market.sell_fee",
     "ORIGINAL: Ein Aktienverkauf bucht 35 % als Gebühr, obwohl er 1 % nimmt.\n"
     "BEHEBUNG: Gebucht wird die erhobene Gebühr.",
     "ORIGINAL: A share sale books 35 % as fee though it charges 1 %.\n"
     "FIX: The fee charged is booked."},
    {"fix.news.price_op_overflow",
     "ORIGINAL: Kursänderungen durch Nachrichten laufen in 16 Bit über.\n"
     "BEHEBUNG: Sie werden in 32 Bit gerechnet.",
     "ORIGINAL: Price changes by news wrap in 16 bits.\n"
     "FIX: They are reckoned in 32 bits."},
    {"fix.news.keep_scenario",
     "ORIGINAL: Eine Preisnachricht verändert auch die Nummer des Szenarios.\n"
     "BEHEBUNG: Sie ändert nur die Gebäudepreise.",
     "ORIGINAL: A price news item also changes the scenario number.\n"
     "FIX: It changes the building prices only."},
    {"fix.news.group_counter_floor",
     "ORIGINAL: Ein Zähler der Zufallsnachrichten fällt unter null und sperrt eine Gruppe.\n"
     "BEHEBUNG: Der Zähler bleibt bei null.",
     "ORIGINAL: A random news counter drops below zero and blocks a group.\n"
     "FIX: The counter stays at zero."},
    {"fix.news.summer_mask",
     "ORIGINAL: Sommernachrichten erscheinen nie.\n"
     "BEHEBUNG: Sie erscheinen im Sommer.",
     "ORIGINAL: Summer news never appears.\n"
     "FIX: It appears in summer."},
    {"fix.news.pick_any_candidate",
     "ORIGINAL: Die Nachrichtenauswahl übergeht Kandidaten und zeigt stattdessen die erste Nachricht.\n"
     "BEHEBUNG: Jeder Kandidat kann gewählt werden.",
     "ORIGINAL: The news choice skips candidates and shows the first item instead.\n"
     "FIX: Every candidate can be chosen."},
    {"fix.news.cooldown_replace",
     "ORIGINAL: Die Pause einer gezeigten Nachricht mischt sich mit einer laufenden.\n"
     "BEHEBUNG: Die neue Pause ersetzt die alte.",
     "ORIGINAL: The pause of a shown news item mixes with a running one.\n"
     "FIX: The new pause replaces the old one."},
    {"fix.ui.boerse_refresh",
     "ORIGINAL: Nach einem Kauf zeigt die Börse Menge, Wert und Gebühr erst nach einer neuen Wahl.\n"
     "BEHEBUNG: Sie zeigt sie sofort.",
     "ORIGINAL: After a purchase the exchange shows quantity, value and fee only after another choice.\n"
     "FIX: It shows them at once."},
    {"fix.ui.message_overflow",
     "ORIGINAL: Eine zu lange eigene Meldung überschreibt andere Daten.\n"
     "BEHEBUNG: Sie wird nur im Protokoll vermerkt.",
     "ORIGINAL: An own message that is too long overwrites other data.\n"
     "FIX: It is only noted in the log."},
    {"tweak.bank_always_open",
     "ORIGINAL: Bank und Börse haben Öffnungszeiten.\n"
     "ÄNDERUNG: Sie sind jeden Tag zu jeder Stunde offen; eine Schließung durch Nachrichten gilt weiter.",
     "ORIGINAL: Bank and stock exchange keep opening hours.\n"
     "TWEAK: They are open every day at every hour; a closure by news still applies."},
    {"tweak.no_tax",
     "ORIGINAL: Am 1. Juni wird die Steuer abgebucht.\n"
     "ÄNDERUNG: Die Zahlung entfällt.",
     "ORIGINAL: The tax is paid on 1 June.\n"
     "TWEAK: The payment is skipped."},
    {"tweak.monthly_payment",
     "ORIGINAL: Geld kommt nur aus dem Geschäft.\n"
     "ÄNDERUNG: Am Ersten jedes Monats kommt ein fester Betrag in die Kasse, ohne Steuer.",
     "ORIGINAL: Money comes from business only.\n"
     "TWEAK: On the first of every month a fixed amount goes into the till, untaxed."},
    {"tweak.monthly_payment.amount",
     "Der monatliche Betrag in DM. Tippen Sie Ziffern ein, die Rückschritt-Taste löscht; Eingabe übernimmt, "
     "Esc verwirft. Gespeichert wird in Einheiten zu 10 DM.",
     "The monthly amount in DM. Type digits, backspace deletes; Enter keeps the value, Esc drops it. It is "
     "stored in units of 10 DM."},
    {"tweak.start_capital",
     "ORIGINAL: Ein neues Spiel beginnt mit dem Startgeld des Originals.\n"
     "ÄNDERUNG: Es beginnt mit dem Betrag darunter, einmal beim Start.",
     "ORIGINAL: A new game starts with the original's start cash.\n"
     "TWEAK: It starts with the amount below, once at the start."},
    {"tweak.start_capital.amount",
     "Das Startgeld in DM. Tippen Sie Ziffern ein, die Rückschritt-Taste löscht; Eingabe übernimmt, Esc "
     "verwirft. Gespeichert wird in Einheiten zu 10 DM.",
     "The start cash in DM. Type digits, backspace deletes; Enter keeps the value, Esc drops it. It is stored "
     "in units of 10 DM."},
    {"tweak.higher_loan_limit",
     "ORIGINAL: Die Kreditgrenze ist 70 % der Aktiva, abzüglich der Kredite.\n"
     "ÄNDERUNG: Sie ist der Prozentsatz darunter.",
     "ORIGINAL: The loan limit is 70 % of the assets, less the loans.\n"
     "TWEAK: It is the percentage below."},
    {"tweak.higher_loan_limit.percent",
     "Die Kreditgrenze in Prozent der Aktiva. Tippen Sie Ziffern ein, die Rückschritt-Taste löscht; Eingabe "
     "übernimmt, Esc verwirft.",
     "The loan limit in percent of the assets. Type digits, backspace deletes; Enter keeps the value, Esc "
     "drops it."},
    {"tweak.real_time_rng",
     "ORIGINAL: Der Zufall folgt der echten Uhrzeit des Rechners.\n"
     "ÄNDERUNG: Er folgt ihr auch hier; ein Spiel lässt sich dann nicht wiederholen.",
     "ORIGINAL: Random numbers follow the computer's real time.\n"
     "TWEAK: They follow it here too; a game can then not be replayed."},
    {"tweak.full_share_volume",
     "ORIGINAL: Die Wochenumsätze der Aktien sind durch einen Überlauf klein.\n"
     "ÄNDERUNG: Sie sind 4 bis 9 % der Aktien.\n"
     "WICHTIG: In einer Flaute kauft der fremde Anleger dann etwa dreimal so viele eigene Aktien: kaufen Sie "
     "regelmäßig, sonst droht die Übernahme.",
     "ORIGINAL: Weekly share volumes are small because of a wrap.\n"
     "TWEAK: They are 4 to 9 % of the shares.\n"
     "IMPORTANT: In a slump the outside investor then buys about three times as many of your shares: buy "
     "regularly, or a takeover threatens."},
    {"tweak.unlimited_catalogue",
     "ORIGINAL: Eine Karte fasst höchstens 511 Bauteile.\n"
     "ÄNDERUNG: Es dürfen mehr sein; solche Karten und Spielstände sind nur für das Remake.",
     "ORIGINAL: A map holds at most 511 stacks.\n"
     "TWEAK: It may hold more; such maps and saves are remake-only."},
    {"tweak.cash_64bit",
     "ORIGINAL: Die Kasse reicht bis etwa 21 Mrd. DM.\n"
     "ÄNDERUNG: Sie reicht bis 9999 Bio. DM; der volle Wert steht im Spielstand des Remakes.",
     "ORIGINAL: The cash reaches about 21 bn DM.\n"
     "TWEAK: It reaches 9,999 trillion DM; the full value is kept in the remake's save."},
    {"preset.endless",
     "Schaltet alle vier Spielenden auf einmal ab: kein Sieg durch Kasse, kein Bankrott, keine Übernahme, kein "
     "Ende im Jahr 999. Das Spiel läuft, bis Sie es beenden. EIN schaltet alle vier ein, AUS alle vier aus; "
     "einzeln geschaltet zeigt es AUS.",
     "Turns off all four game ends at once: no win by cash, no bankruptcy, no takeover, no end in year 999. The "
     "game runs until you quit. ON switches all four on, OFF all four off; with only some of them on it shows "
     "OFF."},
    {"tweak.no_win",
     "ORIGINAL: Mit 19 Mrd. DM in der Kasse ist das Spiel gewonnen und zu Ende.\n"
     "ÄNDERUNG: Es geht weiter.",
     "ORIGINAL: With 19 bn DM in the till the game is won and over.\n"
     "TWEAK: It goes on."},
    {"tweak.no_bankruptcy",
     "ORIGINAL: Eine leere Kasse beendet das Spiel.\n"
     "ÄNDERUNG: Die Kasse darf ins Minus gehen; dafür fallen Überziehungszinsen an.",
     "ORIGINAL: An empty till ends the game.\n"
     "TWEAK: The cash may go negative; overdraft interest is charged."},
    {"tweak.no_takeover",
     "ORIGINAL: Hält ein Fremder die Mehrheit Ihrer Aktien, ist das Spiel verloren.\n"
     "ÄNDERUNG: Es kommt nur eine Warnung.",
     "ORIGINAL: When an outsider holds most of your shares, the game is lost.\n"
     "TWEAK: Only a warning comes."},
    {"tweak.no_year_limit",
     "ORIGINAL: Nach dem Jahr 999 ist das Spiel verloren.\n"
     "ÄNDERUNG: Der Kalender bleibt bei 999 stehen, Monate und Jahreszeiten gehen weiter.",
     "ORIGINAL: After year 999 the game is lost.\n"
     "TWEAK: The calendar stays at 999; months and seasons go on."},
    {"extra.auto_connect",
     "ORIGINAL: Eine Rampe muss an beiden Enden von Hand angeschlossen werden.\n"
     "ÄNDERUNG: Das Rampenwerkzeug verbindet die Gleise an ihren Enden selbst.",
     "ORIGINAL: A slope must be joined at both ends by hand.\n"
     "TWEAK: The slope tool joins the track at its ends itself."},
    {"extra.station_rails",
     "ORIGINAL: Ein Bahnhof wird ohne Anschluss gebaut.\n"
     "ÄNDERUNG: Das Bahnhofswerkzeug legt die Gleise durch den Bahnhof gleich mit.",
     "ORIGINAL: A station is built without its track.\n"
     "TWEAK: The station tool lays the track through the station as well."},
    {"extra.project_map",
     "ORIGINAL: Die Linie eines Superprojekts wird auf der kleinen Landkarte gewählt.\n"
     "ÄNDERUNG: Sie lässt sich auch auf der großen Karte wählen.",
     "ORIGINAL: A super project's line is picked on the small country map.\n"
     "TWEAK: It can be picked on the main map as well."},
    {"extra.build_over",
     "ORIGINAL: Gebäude im Weg verhindern den Bau.\n"
     "ÄNDERUNG: Mit gedrückter Shift-Taste baut das Werkzeug über sie hinweg.\n"
     "KOSTEN: Die Gebäude werden gekauft und abgerissen; der Preis zeigt die Summe.",
     "ORIGINAL: Buildings in the way stop the construction.\n"
     "TWEAK: With Shift held the tool builds over them.\n"
     "COST: The buildings are bought and pulled down; the price shows the total."},
    {"extra.sp_build_over",
     "ORIGINAL: Gebäude auf der Linie verhindern ein Superprojekt.\n"
     "ÄNDERUNG: Das Projekt baut über sie hinweg.\n"
     "KOSTEN: Ein Feld unter dem Fenster zeigt, was der Kauf der Gebäude kostet.",
     "ORIGINAL: Buildings on the line stop a super project.\n"
     "TWEAK: The project builds over them.\n"
     "COST: A panel below the window shows what buying the buildings costs."},
    {"extra.reserve_buildings",
     "ORIGINAL: Ein Gebäude ohne Baustoff kann nicht gebaut werden.\n"
     "ÄNDERUNG: Es wird vorgemerkt und entsteht, sobald Baustoff da ist.",
     "ORIGINAL: A building without material cannot be built.\n"
     "TWEAK: It is reserved and rises once material is there."},
    {"tweak.player_portals",
     "ORIGINAL: Nur die Karte bestimmt, wo Strecken den Kartenrand verlassen.\n"
     "ÄNDERUNG (nur Modern): Ein Gleis am Kartenrand lässt sich gegen eine einmalige Gebühr als Portal "
     "öffnen; Spielstände damit sind nur für das Remake.",
     "ORIGINAL: Only the map decides where lines leave the map edge.\n"
     "TWEAK (Modern only): Track at the map edge can be opened as a portal for a one-time fee; saves with it "
     "are remake-only."},
    {"tweak.player_portals.amount",
     "Die feste Grundgebühr eines Portals in DM. Tippen Sie Ziffern ein, die Rückschritt-Taste löscht; "
     "Eingabe übernimmt, Esc verwirft. Gespeichert wird in Einheiten zu 10 DM.",
     "The fixed base fee of a portal in DM. Type digits, backspace deletes; Enter keeps the value, Esc drops "
     "it. It is stored in units of 10 DM."},
    {"tweak.player_portals.class.amount",
     "Die Gebühr je Größenstufe der Stadt in DM. Tippen Sie Ziffern ein, die Rückschritt-Taste löscht; "
     "Eingabe übernimmt, Esc verwirft. Gespeichert wird in Einheiten zu 10 DM.",
     "The fee per size class of the city in DM. Type digits, backspace deletes; Enter keeps the value, Esc "
     "drops it. It is stored in units of 10 DM."},
    {"tweak.land_content_surcharge",
     "ORIGINAL: Feld, Haus und leeres Land kosten beim Kauf gleich viel.\n"
     "ÄNDERUNG (nur Modern): Felder und Häuser kosten einen Aufpreis auf den Grundstückspreis.",
     "ORIGINAL: Fields, houses and empty land cost the same to buy.\n"
     "TWEAK (Modern only): Fields and houses cost a surcharge on the land price."},
    {"tweak.land_content_surcharge.field.percent",
     "Der Aufpreis auf ein Feld in Prozent seines Preises. Tippen Sie Ziffern ein, die Rückschritt-Taste "
     "löscht; Eingabe übernimmt, Esc verwirft.",
     "The surcharge on a field in percent of its price. Type digits, backspace deletes; Enter keeps the value, "
     "Esc drops it."},
    {"tweak.land_content_surcharge.house.percent",
     "Der Aufpreis auf ein Haus in Prozent seines Preises. Tippen Sie Ziffern ein, die Rückschritt-Taste "
     "löscht; Eingabe übernimmt, Esc verwirft.",
     "The surcharge on a house in percent of its price. Type digits, backspace deletes; Enter keeps the value, "
     "Esc drops it."},
    {"tweak.demolish_town",
     "ORIGINAL: Das Abrisswerkzeug lehnt Häuser und Felder der Stadt und Gebäude, die niemandem gehören, ab.\n"
     "ÄNDERUNG (nur Modern): Es reißt sie ab, auch große Gebäude ganz. Die Fläche wird Ihr Grundstück; der "
     "Stadt fehlt, was dort stand (Einwohner, Arbeit, Wachstum).\n"
     "KOSTEN: Der Grundstückspreis plus der Abriss, die Preisanzeige zeigt die Summe. Spielstände damit sind nur "
     "für das Remake.",
     "ORIGINAL: The demolish tool refuses the town's houses and fields and buildings nobody owns.\n"
     "TWEAK (Modern only): It takes them away, large buildings whole. The land becomes yours; the town loses "
     "what stood there (residents, jobs, growth).\n"
     "COST: The land price plus the demolition; the price box shows the total. Saves with it are remake-only."},
    {"tweak.monorail_any_platform",
     "ORIGINAL: Eine S-Bahn beginnt nur an Bahnsteig 5 eines zweimal erweiterten Hochbahnhofs.\n"
     "ÄNDERUNG (nur Modern): Sie kann an jedem Gleis eines Hochbahnhofs ab Ebene 4 beginnen.",
     "ORIGINAL: A monorail starts only at platform 5 of an elevated station expanded twice.\n"
     "TWEAK (Modern only): It can start at any track of an elevated station from level 4."},
    {"tweak.flexible_tunnels",
     "ORIGINAL: Ein Tunnel beginnt am Hang und ist höchstens 31 Felder lang.\n"
     "ÄNDERUNG (nur Modern): Er darf vor dem Hang beginnen und länger sein.",
     "ORIGINAL: A tunnel starts at the hillside and is at most 31 cells long.\n"
     "TWEAK (Modern only): It may start before the hill and run longer."},
    {"tweak.free_building_placement",
     "ORIGINAL: Große Gebäude stehen nur auf jedem zweiten, dritten oder vierten Feld.\n"
     "ÄNDERUNG (nur Modern): Sie stehen auf jedem Feld; Spielstände damit sind nur für das Remake.",
     "ORIGINAL: Large buildings stand only on every second, third or fourth cell.\n"
     "TWEAK (Modern only): They stand on any cell; saves with them are remake-only."},
    {"tweak.freight_stop_control",
     "ORIGINAL: Ein Güterzug lädt und entlädt an jedem Halt von selbst.\n"
     "ÄNDERUNG: Der Fahrplan wählt je Halt Laden und Entladen; bezahlt wird die Strecke ab dem Ladehalt.\n"
     "HINWEIS: Die Wahl steht im Spielstand des Remakes und ruht, solange die Regel aus ist.",
     "ORIGINAL: A freight train loads and unloads at every stop by itself.\n"
     "TWEAK: The timetable chooses loading and unloading per stop; the distance from the loading stop is paid.\n"
     "NOTE: The choice is kept in the remake's save and rests while the rule is off."},
    {"tweak.larger_country_station",
     "ORIGINAL: Ein kleiner Bahnhof lässt sich nicht erweitern.\n"
     "ÄNDERUNG: Er lässt sich einmal um ein Gleis und einen Bahnsteig erweitern.",
     "ORIGINAL: A small station cannot be expanded.\n"
     "TWEAK: It can be expanded once by a track and a platform."},
    {"tweak.green_without_material",
     "ORIGINAL: Parks und Wälder brauchen Baustoff.\n"
     "ÄNDERUNG: Sie brauchen keinen; alle anderen Gebäude weiter.",
     "ORIGINAL: Parks and woods need building material.\n"
     "TWEAK: They need none; every other building still does."},
    {"tweak.more_ports",
     "ORIGINAL: Es gibt höchstens fünf Häfen.\n"
     "ÄNDERUNG: Es dürfen mehr sein, jeder mit eigenem Schiff; Spielstände damit sind nur für das Remake.",
     "ORIGINAL: There are at most five ports.\n"
     "TWEAK: There may be more, each with a ship of its own; saves with them are remake-only."},
    {"tweak.more_airports",
     "ORIGINAL: Es gibt höchstens einen Flughafen.\n"
     "ÄNDERUNG: Es dürfen mehr sein, jeder mit zwei Flugzeugen; Spielstände damit sind nur für das Remake.",
     "ORIGINAL: There is at most one airport.\n"
     "TWEAK: There may be more, each with two planes; saves with them are remake-only."},
    {"tweak.more_buses",
     "ORIGINAL: Es fahren höchstens 20 Busse.\n"
     "ÄNDERUNG: Es dürfen 30 sein; Spielstände mit mehr als 20 sind nur für das Remake.",
     "ORIGINAL: At most 20 buses run.\n"
     "TWEAK: Up to 30 may run; saves with more than 20 are remake-only."},
}};

// Searches one table from the start and returns the text in the wanted language as a string of its
// own. Row and N are deduced from the table, so one body serves captions and explanations. For
// "tweak.no_tax" in the captions it gives "Keine Steuer" in German and "No tax" otherwise, each
// passed through to_game_text().
template <typename Row, std::size_t N>
std::string lookup(const std::array<Row, N>& table, std::string_view id, Language language) {
  // The rows are in no sorted order, so a plain scan is needed; with 85 rows it stays short.
  for (const Row& row : table) {
    // The whole id is compared, not a prefix. "tweak.player_portals" therefore does not match the
    // row of "tweak.player_portals.amount".
    if (row.id == id) return to_game_text(language == Language::de ? row.de : row.en);
  }
  // An unknown id is no error. label_of() in the rules page relies on the empty string to fall
  // back to the id.
  return {};
}

// Lists the ids in table order, without sorting them or removing duplicates. The vector belongs to
// the caller; the views in it point to literals and stay valid after it is gone.
template <typename Row, std::size_t N>
std::vector<std::string_view> ids_of(const std::array<Row, N>& table) {
  std::vector<std::string_view> ids;
  // The final size is known from the table's type, so the vector allocates once.
  ids.reserve(N);
  for (const Row& row : table) ids.push_back(row.id);
  return ids;
}

}  // namespace

// Gives the short caption, empty for an unknown id. The string is built on each call, so a caller
// that draws often may want to keep it.
std::string rule_option_label(std::string_view id, Language language) { return lookup(kLabels, id, language); }
// Gives the long text, which can hold several paragraphs. It is empty for an unknown id, so a
// caller has to be ready for having nothing to show.
std::string rule_option_detail(std::string_view id, Language language) { return lookup(kDetails, id, language); }
// The list covers more than switches: number options such as "tweak.monthly_payment.amount", the
// "extra." ids and "preset.endless" are in it too.
std::vector<std::string_view> rule_label_ids() { return ids_of(kLabels); }
// Taken from the explanations and not from the captions, so comparing it with rule_label_ids()
// shows an id that has one text and lacks the other.
std::vector<std::string_view> rule_detail_ids() { return ids_of(kDetails); }

// Measures a caption and centres it in the room that the badge leaves. All values are pixels. It
// measures bytes, so both texts must have one byte per character: an umlaut in UTF-8 would count
// twice and shift the caption to the left. Nothing is cut, so a caption that is too long is the
// caller's concern.
RuleHeading rule_heading(std::string_view caption, std::string_view badge) {
  RuleHeading heading;
  // Without a badge the full 186 pixels are free. A badge takes 18 pixels and 6 more per
  // character: one of three characters leaves 168 - 18 = 150. The cast keeps the sum signed; in
  // unsigned arithmetic a badge of 29 characters would give a huge room instead of -6.
  heading.room = badge.empty() ? 186 : 168 - 6 * static_cast<std::int32_t>(badge.size());
  // Adds to the width that RuleHeading starts with, as nothing sets it here. "No tax" has five
  // letters and a blank: 5 * 9 + 4 = 49. "Kredite am 29. Februar" has 19 characters and three
  // blanks: 171 + 12 = 183, which just fits a bar without a badge.
  for (const char c : caption) heading.width += c == ' ' ? 4 : 9;
  // Negative when the caption is wider than the room; the next step has to allow for that.
  const std::int32_t spare = heading.room - heading.width;
  // Half the spare room goes to the left of the caption, after a margin of 4. "No tax" has 186 -
  // 49 = 137 to spare and starts at 68 + 4 = 72; with 3 to spare the start is 5. A caption that
  // fills or exceeds the room starts at 4: without that case a spare of -10 would give -1, left of
  // the margin. Such a caption runs over on the right instead.
  heading.x = spare <= 1 ? 4 : spare / 2 + 4;
  return heading;
}

}  // namespace vlk::app
