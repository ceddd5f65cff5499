// Definition-file text for fixtures and demo data, written through the engine's DefWriter.
#include "datakit/def_writer.h"

#include <string>
#include <utility>

namespace kvz::datakit {

namespace {

using V = DefValue;

// The kind decides which field counts: text for strings and words, number for floats, bits for the
// rest. Integers are kept as unsigned bits and cast back here, so -768 comes out negative again.
void WriteValue(DefWriter& w, const DefValue& v) {
  switch (v.kind) {
    case DefValue::kStr: w.Str(v.text); break;
    case DefValue::kWord: w.Word(v.text); break;
    case DefValue::kFloat: w.Float(v.number); break;
    case DefValue::kInt: w.Int(static_cast<int32_t>(v.bits)); break;
    case DefValue::kHex8: w.Hex8(v.bits); break;
    case DefValue::kHex2: w.Hex2(v.bits); break;
    case DefValue::kHex: w.Hex(v.bits); break;
  }
}

// These three helpers build parameter lists of a single kind. Whole numbers given here still
// become Float values; lists that mix kinds, or need Int or Hex values, are spelled out with V.
std::vector<DefValue> Nums(std::initializer_list<double> values) {
  std::vector<DefValue> out;
  for (double v : values) out.push_back(V::Float(v));
  return out;
}

std::vector<DefValue> Strs(std::initializer_list<std::string_view> values) {
  std::vector<DefValue> out;
  for (std::string_view v : values) out.push_back(V::Str(v));
  return out;
}

// Words differ from Strs only in the value's kind, which sends them to the writer's Word instead
// of Str.
std::vector<DefValue> Words(std::initializer_list<std::string_view> values) {
  std::vector<DefValue> out;
  for (std::string_view v : values) out.push_back(V::Word(v));
  return out;
}

// Small linear congruential sequence, so generated files depend only on their seed.
struct Sequence {
  // The seed is the starting state, and each call to Next replaces it, so a value depends on every
  // draw before it.
  uint32_t state;
  uint32_t Next(uint32_t range) {
    // Unsigned arithmetic wraps modulo 2^32, which the sequence relies on.
    state = state * 1664525u + 1013904223u;
    // The low 8 bits are dropped because in a sequence modulo a power of two they repeat after few
    // steps. The result lies in 0 to range - 1, and range must not be 0. From seed 0 the first
    // state is 1013904223; shifted it is 3960563, so Next(8) gives 3.
    return (state >> 8) % range;
  }
};

// Gives one small node tree per grammar name, matched exactly. The samples mix value kinds,
// commands without parameters and nested blocks, and WriteDefNode turns them into text.
std::vector<DefNodeText> SampleBlocks(std::string_view grammar) {
  if (grammar == "scenario") {
    // A condition is a flat list of parameters: brackets, operators and the comma are words of
    // their own, not nested nodes. The nesting is in the blocks: a cond holds another cond, and a
    // switch holds a case and a default.
    return {DefBlk("scenario", Strs({"campaign"}),
                   {DefCmd("play", Strs({"intro"})),
                    DefBlk("cond",
                           {V::Word("not"), V::Word("("), V::Word("rnd"), V::Float(0.5), V::Word("or"),
                            V::Word("won_isle"), V::Word(")"), V::Word(","), V::Hex2(1)},
                           {DefCmd("set", Strs({"flag"})),
                            DefBlk("cond", Words({"flag"}), {DefCmd("map", Strs({"isle01"}))})}),
                    DefBlk("switch", {},
                           {DefBlk("case", Strs({"a"}), {DefCmd("map", Strs({"isle02"}))}),
                            DefBlk("default", {}, {DefCmd("set_skin", Strs({"winter"}))})})})};
  }
  if (grammar == "scenario_resource") {
    return {DefBlk("resource", {}, {DefCmd("icon_texture", {V::Str("icon_campaign"), V::Hex(1)})})};
  }
  if (grammar == "object") {
    // 32 values, 0, 3, 6 up to 93, all different, so a value that is lost or out of place shows.
    std::vector<DefValue> building;
    for (uint32_t i = 0; i < 32; ++i) building.push_back(V::Hex8(i * 3));
    // The same keyword takes different kinds here: "position" has integers in the "object2" block
    // and floats in the "object" block. Only "object2" carries an id after its template name.
    return {DefBlk("player", {},
                   {DefCmd("control", Strs({"human"})), DefCmd("player_name", Strs({"Blue"})),
                    DefCmd("iq", {V::Hex(3)}), DefCmd("resources", Nums({100, 200, 300, 0, 50})),
                    DefCmd("color", {V::Hex8(0x0000ff)})}),
            DefBlk("object2", {V::Str("tank"), V::Hex8(0x10000001)},
                   {DefCmd("prev_time", {V::Float(12.5)}), DefCmd("position", {V::Int(512), V::Int(40), V::Int(-768)}),
                    DefCmd("anim_position", Nums({512, 40.25, -768})), DefCmd("direction", {V::Int(3)}),
                    DefCmd("healh", {V::Int(100)}), DefCmd("name", Strs({"Leader"})),
                    DefCmd("creating_entity", {V::Str("jeep"), V::Hex2(2)}), DefCmd("building_data", building),
                    DefCmd("building_data2", {V::Hex8(1), V::Hex8(2), V::Float(3)}),
                    DefCmd("scrap_resources", {V::Int(1), V::Int(2), V::Int(3), V::Int(4)})}),
            DefBlk("object", Strs({"tree_oak"}), {DefCmd("position", Nums({0, 40, 0}))})};
  }
  if (grammar == "unit_type") {
    // The block's three parameters are bare words, while the commands inside mix strings, words
    // and floats; "set_ballistic_shot" has no parameters at all.
    return {DefBlk("object", Words({"tank", "of", "UnitTank"}),
                   {DefCmd("unit_type", Strs({"HeavyGroundUnit"})), DefCmd("sight", Nums({6, 4})),
                    DefCmd("action_points", Nums({10, 2, 1})), DefCmd("create_cond", Words({"not", "research_armor"})),
                    DefCmd("sound_movement", Strs({"engine1", "engine2"})),
                    DefCmd("attack_strength", Nums({10, 20, 0, 5, 0, 30})), DefCmd("upgrade", {V::Float(1), V::Str("sight"), V::Float(7)}),
                    DefCmd("set_ballistic_shot"),
                    DefCmd("base_tree", {V::Float(1), V::Float(2), V::Float(3), V::Float(4), V::Float(5), V::Float(6),
                                         V::Str("bark"), V::Str("leaves"), V::Float(7), V::Float(8), V::Float(9)}),
                    DefCmd("step_frames", Nums({1, 5, 9})),
                    DefCmd("weapons", Strs({"cannon", "none", "none", "mg", "none", "none"})),
                    DefCmd("camera_fx", Strs({"shake"}))})};
  }
  if (grammar == "cursor") {
    // The commands differ in length: "help" stands alone, "default" has a name and two integers,
    // and "attack" adds a float.
    return {DefBlk("cursors", {},
                   {DefCmd("default", {V::Str("arrow"), V::Int(0), V::Int(0)}),
                    DefCmd("attack", {V::Str("cross"), V::Int(16), V::Int(16), V::Float(0.1)}), DefCmd("help")})};
  }
  if (grammar == "mission_resource") {
    return {DefBlk("resource", {},
                   {DefCmd("env_sound", {V::Float(1), V::Float(2), V::Float(3), V::Float(4), V::Str("a"), V::Str("b"),
                                         V::Str("c"), V::Str("d"), V::Str("e")}),
                    DefCmd("day_time", Nums({6, 20})), DefCmd("tileset", Strs({"green"})),
                    DefCmd("start_resources", Nums({100, 100, 50})), DefCmd("refill_mines"),
                    DefCmd("initiliaze_game_data", {V::Hex(1)}),
                    DefCmd("weather_data", {V::Hex(0), V::Float(0), V::Float(1), V::Float(2), V::Hex2(1), V::Float(3),
                                            V::Float(4), V::Hex8(5), V::Hex8(6)}),
                    DefCmd("set_spawn_save", {V::Float(30)})})};
  }
  if (grammar == "event") {
    // The conditions sit in two child blocks, while the commands after them belong directly to the
    // event. "camera_foward" is a condition without parameters.
    return {DefBlk("event", {},
                   {DefCmd("name", Strs({"welcome"})), DefCmd("flags", {V::Hex8(1)}),
                    DefBlk("start_conds", {}, {DefCmd("defined", Strs({"start"})), DefCmd("camera_foward")}),
                    DefBlk("activation_conds", {}, {DefCmd("time", {V::Str(">"), V::Float(10)})}),
                    DefCmd("play_sound", Strs({"hello"})), DefCmd("special_AI", Strs({"attack", "north"})),
                    DefCmd("mission_lost")})};
  }
  if (grammar == "weapon") {
    return {DefBlk("weapon", Strs({"cannon"}),
                   {DefCmd("shot_sound", Strs({"boom"})), DefCmd("shot_anim", Strs({"flash"})),
                    DefCmd("exp_sound", Strs({"bang"})), DefCmd("exp_anim", Strs({"smoke"}))})};
  }
  if (grammar == "menu") {
    // Three blocks stand side by side at the top level. The menu's item uses the name of the
    // button block, "start". The slider's limits are floats but its default value is the string
    // "50".
    return {DefBlk("menu", Strs({"main"}),
                   {DefCmd("x_poz", Nums({0})), DefCmd("y_poz", Nums({0})), DefCmd("x_size", Nums({800})),
                    DefCmd("item", {V::Float(1), V::Float(2), V::Str("start")}), DefCmd("enter_cb", Strs({"music_on"}))}),
            DefBlk("button", Strs({"start"}), {DefCmd("caption", Strs({"Start"})), DefCmd("exec_cb", Strs({"start_game"}))}),
            DefBlk("slider", Strs({"volume"}),
                   {DefCmd("min_val", Nums({0})), DefCmd("max_val", Nums({100})), DefCmd("smer", Strs({"horizontal"})),
                    DefCmd("fi_svetla", Nums({1})), DefCmd("psi_plochy", Nums({2})), DefCmd("default_val", Strs({"50"}))})};
  }
  if (grammar == "camera_move") {
    return {DefBlk("move", {},
                   {DefCmd("destination", Strs({"marker1"})), DefCmd("speed", Nums({2.5})),
                    DefCmd("yaw", {V::Str("left"), V::Float(90)})}),
            DefBlk("wait", {}, {DefCmd("time", Nums({3}))})};
  }
  if (grammar == "script_state") {
    // The scenario name and both strings also occur in the scenario sample above, so keep the two
    // in step when renaming.
    return {DefBlk("state", {},
                   {DefCmd("scenario", Strs({"campaign"})), DefCmd("cur_command", {V::Hex8(3)}),
                    DefCmd("stack", {V::Hex8(1), V::Hex8(2)}), DefCmd("exec", {V::Hex8(0)}),
                    DefCmd("strings", Strs({"flag", "won_isle"}))})};
  }
  if (grammar == "weather") {
    // The four numbers of "prob" add up to 1: 0.5 + 0.2 + 0.2 + 0.1.
    return {DefBlk("weather", {},
                   {DefCmd("time", Nums({360})), DefCmd("change_time", Nums({30})),
                    DefCmd("prob", {V::Str("sunny"), V::Float(0.5), V::Float(0.2), V::Float(0.2), V::Float(0.1)}),
                    DefCmd("temper", {V::Str("summer"), V::Float(20), V::Float(30)}), DefCmd("temper_night", Nums({-5})),
                    DefCmd("wind", {V::Str("north"), V::Float(1), V::Float(2), V::Float(3), V::Float(4)}),
                    DefCmd("add_weather", {V::Str("rainy"), V::Float(1), V::Float(2), V::Float(3), V::Float(4)})})};
  }
  if (grammar == "user_path") {
    // The path's group number 0 is one of the two listed in the first block. "rgroups" has an
    // empty list, so its keyword is written alone.
    return {DefBlk("path_group_list", {}, {DefCmd("group", {V::Hex8(0), V::Hex8(1)})}),
            DefBlk("user_paths", {},
                   {DefBlk("path", {},
                           {DefCmd("point", Nums({1, 2, 3, 4, 5})), DefCmd("point", Nums({6, 7, 8, 9, 10})),
                            DefCmd("groups", {V::Hex8(0)}), DefCmd("rgroups", {})})})};
  }
  // An unknown name gives no blocks, which SampleDefFile takes as its sign to return an empty
  // text.
  return {};
}

}  // namespace

// isBlock is left at its default here, and WriteDefNode relies on it to end the node as a plain
// command.
DefNodeText DefCmd(std::string_view keyword, std::vector<DefValue> params) {
  DefNodeText node;
  node.keyword = keyword;
  node.params = std::move(params);
  return node;
}

// The flag, not the presence of children, makes a node a block, so one without children is still
// opened and closed.
DefNodeText DefBlk(std::string_view keyword, std::vector<DefValue> params, std::vector<DefNodeText> children) {
  DefNodeText node;
  node.isBlock = true;
  node.keyword = keyword;
  node.params = std::move(params);
  node.children = std::move(children);
  return node;
}

// Writes the keyword and its parameters, then either ends the command or opens a block and calls
// itself for the children one level deeper. The depth is the number of leading tabs and must not
// be negative, as it becomes an unsigned length.
void WriteDefNode(DefWriter& writer, const DefNodeText& node, int depth) {
  const std::string indent(static_cast<size_t>(depth), '\t');
  writer.Command(node.keyword, indent);
  for (const DefValue& v : node.params) WriteValue(writer, v);
  if (!node.isBlock) {
    writer.End();
    return;
  }
  writer.Open();
  for (const DefNodeText& child : node.children) WriteDefNode(writer, child, depth + 1);
  // The closing brace lines up with the block's keyword: at depth 2 the text is two tabs, the
  // brace and a line break.
  writer.Close(indent + "}\n");
}

std::string DefFileText(const std::vector<DefNodeText>& blocks, bool header) {
  DefWriter writer;
  if (header) writer.Header();
  for (const DefNodeText& block : blocks) WriteDefNode(writer, block, 0);
  return writer.Take();
}

std::string SampleDefFile(std::string_view grammarName) {
  std::vector<DefNodeText> blocks = SampleBlocks(grammarName);
  // Returning early keeps an unknown grammar apart from a valid file: the caller gets an empty
  // string, with no header in it.
  if (blocks.empty()) return {};
  return DefFileText(blocks);
}

// Writes straight to the DefWriter without building nodes, so a large file needs no tree in
// memory. The same count and seed give the same text; adding, removing or moving a call to
// seq.Next changes all the values drawn after it. With blocks at 0 or below, only the header is
// written.
std::string GeneratedObjectFile(int blocks, uint32_t seed) {
  // The lengths of these two tables, 8 and 4, are repeated as numbers in the calls to seq.Next
  // below; change them together.
  static const char* const kTemplates[] = {"tank", "jeep", "scout", "barge", "gunboat", "trooper", "mine", "drone"};
  static const char* const kNames[] = {"Leader", "Guard", "Alpha", "Bravo"};
  Sequence seq{seed};
  DefWriter w;
  w.Header();
  for (int b = 0; b < blocks; ++b) {
    // The id is 0x10000000 plus the block's index, so it is unique within the file: block 5 gets
    // 0x10000005.
    w.Block("object2").Str(kTemplates[seq.Next(8)]).Hex8(0x10000000u + static_cast<uint32_t>(b)).Open();
    // The root keys in the order an entity writes them, then a few unit keys.
    w.Command("prev_time").Float(seq.Next(100000) / 100.0).End();
    // About one block in four has this key. The range b + 1 limits the id to blocks written so
    // far, this one included, and keeps the range above 0 for the first block.
    if (seq.Next(4) == 0) w.Command("transp_id").Hex8(0x10000000u + seq.Next(static_cast<uint32_t>(b) + 1)).End();
    w.Command("service_energy").Float(seq.Next(1000)).End();
    // x and z run from -65536 to 65535 and y from 0 to 299. They are kept in locals because three
    // keys below repeat the same point.
    const int x = static_cast<int>(seq.Next(131072)) - 65536;
    const int z = static_cast<int>(seq.Next(131072)) - 65536;
    const int y = static_cast<int>(seq.Next(300));
    w.Command("position").Int(x).Int(y).Int(z).End();
    // The same point as "position" but as floats and half a unit higher: y = 40 is written as
    // 40.5.
    w.Command("anim_position").Float(x).Float(y + 0.5).Float(z).End();
    w.Command("direction").Int(static_cast<int32_t>(seq.Next(8))).End();
    if (seq.Next(3) == 0) w.Command("name").Str(kNames[seq.Next(4)]).End();
    w.Command("healh").Int(static_cast<int32_t>(seq.Next(500))).End();
    w.Command("upgrade").Int(static_cast<int32_t>(seq.Next(4))).End();
    w.Command("destruction_time_begin").Float(-1).End();
    w.Command("destruction_time").Float(-1).End();
    w.Command("is_dead").Int(0).End();
    w.Command("con_priority").Float(1).End();
    if (seq.Next(4) == 0) w.Command("last_tab").Hex2(seq.Next(6)).End();
    // When the key is written, the template is drawn before the number, as the calls in the chain
    // run from left to right. Adding 1 moves the number from 0-9 to 1-10.
    if (seq.Next(5) == 0) w.Command("creating_entity").Str(kTemplates[seq.Next(8)]).Hex2(seq.Next(10) + 1).End();
    w.Command("scrap_resources").Int(0).Int(0).Int(static_cast<int32_t>(seq.Next(50))).Int(0).End();
    w.Command("level").Hex(seq.Next(5)).End();
    w.Command("current_state").Hex8(seq.Next(16)).Hex8(0).End();
    w.Command("experience").Float(seq.Next(1000) / 10.0).End();
    w.Command("air_status").Hex(0).End();
    // The point is the object's own position. 0xffffffff cannot be the id of a block here, since
    // an int index added to 0x10000000 stays well below it.
    w.Command("target_pos").Hex8(0xffffffffu).Int(x).Int(y).Int(z).End();
    w.Command("entity_inside").Hex8(0xffffffffu).End();
    // The second line break leaves an empty line between objects, which WriteDefNode does not add.
    w.Close("}\n\n");
  }
  return w.Take();
}

}  // namespace kvz::datakit
