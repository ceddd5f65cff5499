// The main-menu file writer; see menu_writer.h.
#include "datakit/menu_writer.h"

#include "base/def_reader.h"

namespace kvz::datakit {

// Leaves the block open: text_ starts with the block's opening, the other methods append commands
// to it, and MenuFileText adds the closing brace.
MenuEntry::MenuEntry(std::string_view kind, std::string_view name) {
  DefWriter w;
  w.Block(kind).Str(name).Open();
  text_ = w.Take();
}

// Builds the command in a writer of its own and appends the result, so text_ keeps the commands in
// call order. Returning the entry lets calls be chained.
MenuEntry& MenuEntry::Num(std::string_view command, double value) {
  DefWriter w;
  w.Command(command).Float(value, 3).End();
  text_ += w.Text();
  return *this;
}

MenuEntry& MenuEntry::Nums(std::string_view command, double a, double b) {
  DefWriter w;
  w.Command(command).Float(a, 3).Float(b, 3).End();
  text_ += w.Text();
  return *this;
}

MenuEntry& MenuEntry::Str(std::string_view command, std::string_view value) {
  DefWriter w;
  w.Command(command).Str(value).End();
  text_ += w.Text();
  return *this;
}

MenuEntry& MenuEntry::Strs(std::string_view command, const std::vector<std::string>& values) {
  DefWriter w;
  w.Command(command);
  for (const std::string& v : values) w.Str(v);
  w.End();
  text_ += w.Text();
  return *this;
}

MenuEntry& MenuEntry::Place(std::string_view command, double x, double y, std::string_view entry) {
  DefWriter w;
  w.Command(command).Float(x, 3).Float(y, 3).Str(entry).End();
  text_ += w.Text();
  return *this;
}

// Supplies only the tab and the line end. The line is neither quoted nor checked, so it can hold
// broken syntax.
MenuEntry& MenuEntry::Raw(std::string_view line) {
  text_ += "\t";
  text_ += line;
  text_ += "\n";
  return *this;
}

// The closing brace is added here and not in the entry, so Text() of a single entry is a block
// without its end.
std::string MenuFileText(const std::vector<MenuEntry>& entries) {
  std::string out;
  for (const MenuEntry& e : entries) {
    out += e.text_;
    out += "}\n\n";
  }
  return out;
}

std::string LargeMenuFileText(int blocks) {
  std::vector<MenuEntry> entries;
  // Integer division with a floor of one: 45 blocks give 2 pages, 5 blocks still give 1.
  const int pages = blocks / 20 > 0 ? blocks / 20 : 1;
  MenuEntry main("menu", "main_menu");
  main.Num("x_poz", 0).Num("y_poz", 0).Num("x_size", 1024).Num("y_size", 1024);
  // Counts from 1 for the main menu, so with blocks at 1 or below the loop is skipped and the main
  // menu stands alone.
  int made = 1;
  for (int p = 0; p < pages && made < blocks; ++p) {
    const std::string page = "page" + std::to_string(p);
    // Entries refer to each other by name, so the strings must match: main_menu places link0,
    // link0 shows label0 and names page0 as its menu_id.
    main.Place("item", 20, 20 + p * 10, "link" + std::to_string(p));
    MenuEntry link("submenu", "link" + std::to_string(p));
    link.Num("x_size", 200).Num("y_size", 30).Str("menu_id", page).Place("graphic", 0, 0, "label" + std::to_string(p));
    MenuEntry label("text", "label" + std::to_string(p));
    label.Num("x_size", 200).Num("y_size", 30).Str("string", page).Str("color", "c0c0c0");
    MenuEntry pageEntry("menu", page);
    pageEntry.Num("x_poz", 100).Num("y_poz", 100).Num("x_size", 800).Num("y_size", 800);
    entries.push_back(link);
    entries.push_back(label);
    made += 3;
    // Stops at 16 items or when made reaches blocks. With blocks = 10, made is 4 here, so six
    // items follow: two each of choose, slider and back.
    for (int i = 0; made < blocks && i < 16; ++i, ++made) {
      const std::string name = page + "_e" + std::to_string(i);
      pageEntry.Place("item", 10, 10 + i * 40, name);
      if (i % 3 == 0) {
        MenuEntry list("choose", name);
        list.Num("x_size", 300).Num("y_size", 30).Num("x_offset", 0).Str("list", "one").Str("list", "two");
        entries.push_back(list);
      } else if (i % 3 == 1) {
        MenuEntry slider("slider", name);
        slider.Num("x_size", 300).Num("y_size", 30).Num("min_val", 0).Num("max_val", 100).Num("step", 1);
        entries.push_back(slider);
      } else {
        MenuEntry back("back", name);
        back.Num("x_size", 300).Num("y_size", 30);
        entries.push_back(back);
      }
    }
    // Added after its items, because push_back copies the entry and a copy taken earlier would
    // lack the item commands.
    entries.push_back(pageEntry);
    ++made;
  }
  // Goes in last for the same reason, as each page adds an item to it, but at the front so that
  // the main menu opens the file.
  entries.insert(entries.begin(), main);
  return MenuFileText(entries);
}

}  // namespace kvz::datakit
