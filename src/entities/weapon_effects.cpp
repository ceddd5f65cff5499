// The weapon effect table, its loading from the weapon definitions and the spawning of shot and
// explosion effects: see weapon_effects.h.
#include "entities/weapon_effects.h"

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "entities/engine_links.h"
#include "entities/entity.h"
#include "entities/entity_services.h"
#include "base/float_int.h"
#include "entities/object_creation.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "render/math.h"

namespace kvz {
namespace {

// Keeps one row of effect names and sounds per weapon and creates the effect entities when a
// weapon fires or hits. LoadWeaponDefinitions rebuilds the program-wide table from the definition
// folders, taking a row per weapon name and filling it through SetField. Row numbers are vector
// positions, so they hold until the table is cleared. Both ways of spawning a shot end in
// SpawnShot.
constexpr int kEffectSampleKey = 6;

// The length of an effect: the longest track of its default animation.
float EffectLength(const Entity* effect) {
  const UnitTemplate* t = effect->unitTemplate;
  // SpawnShot passes this -1 on to its caller, so an effect without a default animation differs
  // from the 0 of no effect at all.
  if (t == nullptr || t->stateAnimations.empty() || t->stateAnimations.front() == nullptr) return -1.0f;
  return links::AnimationLength(t->stateAnimations.front());
}

}  // namespace

WeaponEffectTable::~WeaponEffectTable() = default;

int32_t WeaponEffectTable::FindWeapon(std::string_view name) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (platform::EqualsI(rows_[i].name, name)) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t WeaponEffectTable::AddWeapon(std::string_view name) {
  int32_t row = FindWeapon(name);
  if (row >= 0) return row;
  Row added;
  added.name.assign(name);
  rows_.push_back(std::move(added));
  return static_cast<int32_t>(rows_.size()) - 1;
}

const WeaponEffectTable::Row* WeaponEffectTable::GetRow(int32_t row) const {
  // The pointer leads into the vector, so it is good only until the next AddWeapon or Clear.
  return row >= 0 && row < Count() ? &rows_[static_cast<size_t>(row)] : nullptr;
}

void WeaponEffectTable::SetField(int32_t row, int32_t field, const char* text) {
  if (row < 0 || row >= Count()) return;
  Row& r = rows_[static_cast<size_t>(row)];
  EntityServices& services = GetEntityServices();
  switch (field) {
    // A null text becomes the empty name, which the spawn methods read as no effect; assigning a
    // null pointer to a std::string is undefined.
    case kWeaponExplosionEffect: r.explosionEffect = text ? text : ""; break;
    case kWeaponExplosionSound: r.explosionSound = services.CacheSample(kEffectSampleKey, "data\\sounds\\explosions", text); break;
    case kWeaponShotEffect: r.shotEffect = text ? text : ""; break;
    case kWeaponShotSound: r.shotSound = services.CacheSample(kEffectSampleKey, "data\\sounds\\shots", text); break;
    default: break;
  }
}

float WeaponEffectTable::SpawnShot(int32_t row, float x, float y, float z, const float* yawPitch, int32_t facing,
                                   bool playSound) {
  if (row < 0 || row >= Count()) return 0.0f;
  const Row& r = rows_[static_cast<size_t>(row)];
  float length = 0.0f;
  if (!r.shotEffect.empty()) {
    if (Entity* effect = CreateUnit(r.shotEffect.c_str(), kNeutralPlayer, kNoEntity)) {
      // The height goes last here, hence x, z, y. The whole-number position loses the fraction, so
      // SetFloatPosition follows with the exact point.
      effect->SetPosition(TruncToInt(x), TruncToInt(z), TruncToInt(y), true, false);
      const float point[3] = {x, y, z};
      effect->SetFloatPosition(point);
      // A null yawPitch means a plain facing, set before InitUnit; the aimed branch sets its
      // rotation after InitUnit instead.
      if (yawPitch == nullptr) {
        effect->SetFacing(facing, true);
        InitUnit(effect);
      } else {
        InitUnit(effect);
        Quaternion yaw;
        Quaternion pitch;
        yaw.FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), yawPitch[0]);
        pitch.FromAxisAngle(Vector3(0.0f, 0.0f, -1.0f), yawPitch[1]);
        // Quaternion products do not commute, so swapping the operands would turn an effect with
        // both angles differently.
        const Quaternion q = pitch * yaw;
        const float rotation[4] = {q.x, q.y, q.z, q.w};
        effect->SetRotation(rotation);
      }
      length = EffectLength(effect);
    }
  }
  // The sound does not depend on the effect: it is also requested when the row has no effect name
  // or the entity could not be created.
  if (playSound) GetEntityServices().PlaySampleAt(r.shotSound, Vector3(x, y, z));
  return length;
}

float WeaponEffectTable::SpawnShotEffect(int32_t row, float x, float y, float z, int32_t facing, bool playSound) {
  return SpawnShot(row, x, y, z, nullptr, facing, playSound);
}

float WeaponEffectTable::SpawnShotEffectAimed(int32_t row, float x, float y, float z, float yaw, float pitch,
                                              bool playSound) {
  const float yawPitch[2] = {yaw, pitch};
  return SpawnShot(row, x, y, z, yawPitch, 0, playSound);
}

void WeaponEffectTable::SpawnExplosion(int32_t row, float x, float y, float z) {
  if (row < 0 || row >= Count()) return;
  const Row& r = rows_[static_cast<size_t>(row)];
  if (!r.explosionEffect.empty()) {
    if (Entity* effect = CreateUnit(r.explosionEffect.c_str(), kNeutralPlayer, kNoEntity)) {
      effect->SetPosition(TruncToInt(x), TruncToInt(z), TruncToInt(y), true, false);
      // The remainder picks one of eight facings, for example 13 gives 5.
      effect->SetFacing(platform::Rand() % 8, true);
      InitUnit(effect);
    }
  }
  GetEntityServices().PlaySampleAt(r.explosionSound, Vector3(x, y, z));
}

WeaponEffectTable& Weapons() {
  static WeaponEffectTable table;
  return table;
}

void LoadWeaponDefinitions() {
  WeaponEffectTable& table = Weapons();
  // A repeated load starts from an empty table, so row numbers handed out earlier must be looked
  // up again.
  table.Clear();
  std::vector<std::string> folders;
  PackedFileFind* find = nullptr;
  while (FileSystem().FindNextDirectory("data\\weapons", "*", &find)) folders.push_back(find->currentName);
  for (const std::string& folder : folders) {
    DefReader reader;
    reader.SetWeaponGrammar();
    if (reader.Load("data\\weapons\\" + folder + "\\def") != 0) {
      // A definition that fails to load costs only its own folder; the loop goes on with the next
      // one.
      LogGeneral("Weapon: %s -> %s\n", folder.c_str(), reader.GetErrorText());
      continue;
    }
    for (int32_t b = 0; b < reader.GetBlockCount(); ++b) {
      const DefBlock* block = reader.GetBlock(b);
      if (block == nullptr || block->KeywordIndex() != defkw::weapon::kBlockWeapon) continue;
      // A name met before, in any letter case, yields its existing row, so a later block
      // overwrites just the fields it names.
      int32_t row = table.AddWeapon(block->Param(0).Text());
      for (const DefNode* node : block->children) {
        if (node == nullptr || !node->IsCommand()) continue;
        // Stays -1 for a command that is none of the four effect fields, and the command is then
        // passed over.
        int32_t field = -1;
        switch (node->KeywordIndex()) {
          case defkw::weapon::kShotSound: field = kWeaponShotSound; break;
          case defkw::weapon::kShotAnim: field = kWeaponShotEffect; break;
          case defkw::weapon::kExpSound: field = kWeaponExplosionSound; break;
          case defkw::weapon::kExpAnim: field = kWeaponExplosionEffect; break;
          default: break;
        }
        if (field >= 0) table.SetField(row, field, node->Param(0).CStr());
      }
    }
  }
}

}  // namespace kvz
