#pragma once
// What the validator's tests build their maps from: a blank document and a mutable copy of its
// model handed to the validator through ValidationInput, and helpers that pick findings.
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/editor/document.hpp>
#include <vlk/editor/rules.hpp>
#include <vlk/editor/validate.hpp>
#include <vlk/save/av_codec.hpp>
#include <vlk/save/json.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/transport/network.hpp>

#include "editor_kit.hpp"

namespace vlk::editor::testkit {

// A map to validate: the blank document's model, copied so that tests can break it.
struct TestMap {
  std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 1, "TEST MAP");
  sim::transport::Network net = doc->network();
  sim::city::City city = doc->city();
  save::AvImage av = doc->av();
  save::Json info = save::Json::object();
  Origin origin = Origin::blank;
  std::string base_name;
  std::string state_hash = "h1";
  std::string opened_hash = "h1";

  ValidationInput input() const {
    return ValidationInput{net, city, av, info, origin, base_name, state_hash, opened_hash};
  }
  std::vector<Finding> run(ValidateOptions options = {}) const { return validate(input(), options); }
  sim::transport::MapLayers& map() { return net.map; }
};

// The findings of one rule, in the validator's order.
inline std::vector<Finding> of_rule(const std::vector<Finding>& findings, std::string_view rule) {
  std::vector<Finding> out;
  for (const Finding& f : findings)
    if (f.rule == rule) out.push_back(f);
  return out;
}

inline std::vector<std::string> messages(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const Finding& f : findings) out.push_back(f.message);
  return out;
}

// "RULE (x, y) message" lines, for readable failures.
inline std::string describe(const std::vector<Finding>& findings) {
  std::string out;
  for (const Finding& f : findings)
    out += std::string(f.rule) + " (" + std::to_string(f.x) + ", " + std::to_string(f.y) + ") " + f.message + "\n";
  return out;
}

}  // namespace vlk::editor::testkit
