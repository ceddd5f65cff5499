# The layers of src/, shared by scripts/check-includes and scripts/check-links. Sourced, not run.
# The folders of one line form one layer, from the bottom up; a file may use its own layer and the
# layers below it. A folder that is on no line is an error, so a new folder gets its place here.
layers=(
  "platform"
  "base app"
  "game entities render sound world"
  "units buildings economy"
  "mission ai"
  "ui net"
  "program"
)

# Files whose layer is not their folder's: the program's start-up wires every subsystem
# together and gives the seams their implementations (the input script's answers from the running
# game among them); the game constants are read by the logs and the texts before anything else starts;
# the class table's factory knows every unit and building class, while its header and look-ups
# serve the entity code below them.
declare -A file_layer=(
  [src/main.cpp]=program
  [src/app/game_app.cpp]=program
  [src/app/program_services.h]=program
  [src/app/program_services.cpp]=program
  [src/app/program_start.cpp]=program
  [src/app/script_targets.h]=program
  [src/app/script_targets.cpp]=program
  [src/entities/entity_class_table.cpp]=units
  [src/game/game_constants.h]=base
  [src/game/game_constants.cpp]=base
  [src/game/game_constants_file.cpp]=base
)

declare -A rank=()
for i in "${!layers[@]}"; do
  for folder in ${layers[$i]}; do rank[$folder]=$i; done
done

# The rank of a file under src/ (or of a header named as it is included) into `r`; -1 when its
# folder is in no layer.
rank_of() {
  local path=$1 folder
  if [ -n "${file_layer[$path]:-}" ]; then
    folder=${file_layer[$path]}
  else
    folder=${path#src/}
    folder=${folder%%/*}
  fi
  r=${rank[$folder]:--1}
}
