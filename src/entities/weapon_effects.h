// The weapon effect table: for each weapon the effect entities and sounds of its shot and of its
// impact, read at start-up from "data\weapons\*\def"; templates name weapons by row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvz {

struct SoundFileEntry;

enum WeaponField : int32_t {
  kWeaponExplosionEffect = 0,
  kWeaponExplosionSound = 1,
  kWeaponShotEffect = 2,
  kWeaponShotSound = 3,
};

class WeaponEffectTable {
 public:
  struct Row {
    std::string name;
    std::string explosionEffect;  // template name, empty for none
    SoundFileEntry* explosionSound = nullptr;
    std::string shotEffect;
    SoundFileEntry* shotSound = nullptr;
  };

  WeaponEffectTable() = default;
  virtual ~WeaponEffectTable();
  WeaponEffectTable(const WeaponEffectTable&) = delete;
  WeaponEffectTable& operator=(const WeaponEffectTable&) = delete;

  void Clear() { rows_.clear(); }
  // The row of a name (any letter case), -1 when none.
  int32_t FindWeapon(std::string_view name) const;
  // The row of the name, appended empty when there is none.
  int32_t AddWeapon(std::string_view name);
  // Sets one field of a row (rows outside the table are ignored); sounds are cached from
  // "data\sounds\explosions" and "data\sounds\shots" and stay null when no such file exists.
  void SetField(int32_t row, int32_t field, const char* text);

  // Creates the row's shot effect at the point facing that way (and plays its sound when asked);
  // the effect's length, 0.0 for a row outside the table or without an effect.
  float SpawnShotEffect(int32_t row, float x, float y, float z, int32_t facing, bool playSound);
  // The same turned by a yaw and a pitch (radians).
  float SpawnShotEffectAimed(int32_t row, float x, float y, float z, float yaw, float pitch, bool playSound);
  // Creates the row's explosion effect with a random facing and plays its sound.
  void SpawnExplosion(int32_t row, float x, float y, float z);

  int32_t Count() const { return static_cast<int32_t>(rows_.size()); }
  const Row* GetRow(int32_t row) const;

 private:
  float SpawnShot(int32_t row, float x, float y, float z, const float* yawPitch, int32_t facing, bool playSound);

  std::vector<Row> rows_;
};

// The program-wide table.
WeaponEffectTable& Weapons();
// Fills the table from every subfolder of "data\weapons".
void LoadWeaponDefinitions();

}  // namespace kvz
