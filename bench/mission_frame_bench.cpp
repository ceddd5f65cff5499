// One mission frame of the running game with 1,000 model-wearing tanks on a 16 x 16-cluster
// archipelago (and the same with 4,000), through the recording back end with its call log off:
// the mission frame (weather, bullets, entity pass, player tick) with the program's own hooks
// and services, the camera 300 above the middle of the map looking ahead and down,
// held still (BM_MissionFrame) or panning sideways (BM_MissionFramePanning).
// Targets: at most 2 ms of our own CPU time per frame with 1,000 tanks (the GPU's and the
// graphics driver's time are not in it), still and panning, and with 4,000 at most 1.5 times
// that; the panning frame with 1,000 tanks at most 1.5 ms and at most 1.25 times the still one.
// Reached so far (8 processors at load average 1.1-1.5, scripts/bench-frame 9 on one pinned core,
// in turns with the build before this round): 1,000 tanks 1.53 ms median, 1.51 ms lowest (before
// 1.60 / 1.58), 4,000 tanks 2.22 / 2.19 ms (before 2.53 / 2.50), growth 1.45x median and lowest
// (before 1.58-1.59x); scripts/bench-check's five repetitions 1.54 ms and 1.41x. Both targets are
// met. What the 4,000-tank frame lost: the entity pass asks for the records eight entities ahead
// from where the last pass found them instead of waiting on each list link (about 100-150 us),
// the models' lit vertices and triangles and the status bars' pieces go into the buffer in place,
// one run per mesh or bar (about 70 and 100 us). What is left of the growth: the
// entity pass, bound by how many of the records' lines memory delivers at once, the node effects
// near the camera and the draw calls of 4.6 times as many tanks in view (126 -> 580).
// The panning frame, later (scripts/bench-frame 9 on one pinned core, in turns with the build
// before, the machine at load average 23-26 on 8 processors): 1,000 tanks 3.02 ms median, 2.83 ms
// lowest (before 3.57 / 3.34), 4,000 tanks 4.68 / 4.29 ms (before 5.29 / 4.55); the still frame
// as before. What it lost: the box test of the visible set asks each plane about the one corner
// farthest along its normal instead of all eight, a tile's occlusion test starts with the corner
// it was last seen by, and the base pass asks for the fog's positions four tiles ahead.
// The still frame, later (scripts/bench-check 5 on one pinned core, in turns with the build before,
// the machine at load average 27-35 on 8 processors): 1,000 tanks 1.60-1.66 ms (before
// 2.11-2.14 ms). What it lost: a still view's terrain base pass files the cells it filed the frame
// before instead of reading every visible tile's cell words, texture entries and codes again
// (the later passes file theirs after them in the pool; tiles relit or given new texture codes
// since get their fog back and their codes anew). The panning frame and the growth with the
// tanks are as before: the panning frame's own time is the tile walk with its ground test, the
// fog of every tile for the moved eye, the cells filed anew and the quads written; the growth is
// the entity pass, the node effects near the camera, the models drawn and the status bars.
// The terrain's base pass, later (callgrind, instructions of one steady frame, against the build
// before): it files one bucket entry of 16 bytes per tile and texture pack (the mask of the tile's
// cells of that pack) instead of one of 32 bytes per cell, and fills a tile's fog grid without
// asking each place its kind. Panning at 1,000 tanks 29.4 -> 27.3 million instructions, its level 1
// data misses 304,000 -> 261,000 (the first step alone); still at 1,000 tanks 17.1 -> 16.5, at 4,000
// 22.2 -> 21.6 million. The machine was too loaded (load average 20-57 on 8 processors) for a
// timed figure that tells the builds apart.
// The entities in view, later (callgrind, instructions of one steady frame, against the build
// before): the status bars of consecutive entities share one draw (a batch per entity cost its
// draw, two texture changes and the batch's set-up: about 2,650 instructions an entity, now
// about 2,100), and the drawing passes walk the entities in view from one gathered list, asking for
// their records ahead (callgrind does not model that; timed figures were too noisy at load average
// 15-23 to tell it apart). Still at 1,000 tanks 16.46 -> 16.41 million, at 4,000 21.59 -> 21.31
// million (growth 1.31x -> 1.30x in instructions); panning at 1,000 27.29 -> 27.23 million. What
// grows with the tanks is now the models drawn (about 5,400 instructions an entity in view: a
// matrix set-up and a buffered draw per mesh), the entity pass over every tank and the node
// effects near the camera, whose window at view distance 4,000 spans the whole map; the last two
// are bound by memory, not instructions.
// Those two passes, later (callgrind, one steady frame, against the build before): the node effects
// read the model and the emitter ids only of an entity on which an emitter was started (a mark
// beside its flags) or whose effects must restart; none of the 3,403 tanks in their window at
// 4,000 runs one, so the pass reads two lines of each instead of five: its first-level read misses
// 24,900 -> 14,700 a frame, the whole frame's 160,900 -> 150,700; instructions still at 4,000
// 21.29 -> 21.09 million, at 1,000 16.39 -> 16.34 million. The entity pass asks ahead for each
// unit's order count too, which every unit's order step read from memory (callgrind does not model
// that). Timed figures at load average 36-55 on 8 processors could not tell the builds apart.
// The quads' indices and the models, later (callgrind, one steady frame, against the build before):
// a run of terrain quads' indices is written eight lanes at once (about 46 instructions a quad
// before), a model's leaves without a mesh (the tank's target and smoke nodes) no longer push,
// multiply and pop a matrix, and an opaque node copies its mesh's vertices and 16-bit corners as
// the mesh keeps them, setting only the colours (about 5,400 instructions a tank in view before,
// 4,300 now). Still at 1,000 tanks 13.36 -> 11.81 million, at 4,000 18.06 -> 16.01 million
// (growth 1.35x in instructions, as before: the quads are the same at both counts); panning at
// 1,000 23.5 -> 21.4 million.
// A moving view's tiles, later (callgrind, steady frames, against the build before): a tile keeps
// the runs of its cells by texture pack that the base pass filed (while the terrain and the pack
// count stay, and until its texture codes are rebuilt), and a moving view files them again instead
// of reading the tile's 16 cell words and texture entries. Panning at 1,000 tanks 21.3 -> 19.1
// million, at 4,000 25.4 -> 23.1 million (a frame whose walk brought tile heights up to date
// files every tile anew: about one in five, 21.5 and 25.6 million); still at 1,000 and 4,000 as
// before (11.81 and 16.03 million). Timed pairs on one pinned core at load average 12-17 could not
// tell the builds apart. The repetitions of one run that differ up to 1.7x follow the host: beside
// them, a pointer chase over half a megabyte on the same core took 8.9 ns a step while the frame
// read 1.4-2.1 ms and 5.7-7.0 ns while it read 0.92-1.2 ms, and within either phase the frame's
// times did not follow the chase's (correlation -0.27); a loop of multiplies kept its speed in
// both. No layout of the scene made a frame slow at some addresses.
// The entity records, later (callgrind, steady frames, against the build before): what grows
// with the tanks, per tank on the map the entity pass (about 180 instructions and 9 first-level
// read misses a tank) and the node effects near the camera (about 90 and 4), per tank in view
// the model (about 4,300) and the status bars (about 2,100); sampled on one pinned core, the time
// that grows is mostly waiting on the records' lines (the entity pass, the node effects, the first
// reads of a drawn entity's record) and the terrain's own data read back from further away once
// the tanks' lines have pushed it out. The frame's passes now read fewer lines of each entity:
// entities start on a line as their states do, the order count leads the record, the cargo flag
// sits by the state link, and the state keeps the model's drawing fields with the attack's shot,
// the move under way and the status bars' values each in one line. Level 1 read misses at 1,000
// tanks 103,200 -> 98,600, at 4,000 160,200 -> 144,400 (growth 57,000 -> 45,800); with a 2 MB
// last level, the reads from memory at 1,000 64,300 -> 59,200 and at 4,000 110,100 -> 91,900
// (growth 45,800 -> 32,700); instructions as before (11.81 and 16.02 million). Timed pairs on
// one pinned core at load average 9-24 could not tell the builds apart (the growth read
// 1.08-1.56x for the build before and 1.81-1.86x for this one, the 1,000-tank frame 2.2-2.5 and
// 1.5-2.0 ms).
// The draws and the node effects, later (callgrind, one steady frame, against the build before): a
// device call with the call log off and no failure rule makes no record of itself (its trace was a
// record made and dropped on every lock, unlock, matrix and draw, and a matrix's sixteen numbers
// offered to it one by one), a draw from a vertex buffer knows the layer's own buffers by their
// exact class instead of a cast, the index check takes 32 indices a step, the screen quads' indices
// are written eight lanes at once, the status bars' pieces go straight into the batch, and the node
// effects pass no longer writes its number into an entity that has no emitter started and no
// restart asked (at 4,000 tanks, about 3,400 state lines a frame that stayed clean; callgrind does
// not count the write-backs). A tank in view: the model about 4,170 -> 3,560 instructions, the
// status bars about 2,100 -> 1,940; the node effects pass at 4,000 tanks 467,000 -> 372,000. Still
// at 1,000 tanks 11.81 -> 11.23 million, at 4,000 15.99 -> 14.99 million (growth 4.18 -> 3.76
// million, 1.354x -> 1.335x in instructions); level 1 read misses as before (91,000 and 134,700),
// the reads from memory with a 2 MB last level as before (59,400 and 91,600). Timed pairs
// (scripts/bench-check 5 on one pinned core, five turns each with the build before, load average
// 7.6-10.4 on 8 processors) could not tell the builds apart: the still frame's growth read
// 1.54-1.81x for the build before and 1.51-1.82x for this one, the panning frame's 1.21-1.43x and
// 1.30-1.41x, the 1,000-tank still frame 1.16-2.52 ms and 1.05-1.96 ms, each build's figures
// following the host's phases. What grows is still what the round before named: per tank on the map
// the entity pass (its memory reads: 16,100 more level 1 read misses at 4,000, all from memory) and
// the node effects' reads of two lines a tank, per tank in view the model (a matrix set-up, a
// buffered draw through the device: about 3,560) and the bars (about 1,900). The simulated
// first-level instruction cache (32 KB, 8 ways) now misses once a tank in view in each of nine
// small functions of the model's draw (2,200 -> 7,500 misses at 4,000 tanks): their addresses in
// this link fall on one set; another link may place them apart, as the build before did.
// The panning frame's tiles, later (callgrind, every frame of one run after the first, against
// the build before): a tile brought up to date by the walk (a height update, a render block taken
// anew) no longer makes the base pass file every visible tile anew: the tiles' kept runs hang on
// the cell words, texture entries and packs, not on the heights (before, 55 of 138 frames did,
// 21.6 million instructions beside 19.1). A tile's fog takes its nine samples four at once (the
// same operations lane by lane, so the same factors) and writes each row's first four colours at
// once: 2.30 -> 1.39 million a frame. A sight line keeps its last sample's cluster, and a sample
// above the highest of its four height points (by the margin the cluster's test uses) is clear
// without their mean: 2.67 -> 2.40 million. Panning at 1,000 tanks 20.33 -> 18.14 million
// instructions a frame (mean; median 19.22 -> 17.97), at 4,000 24.35 -> 22.22 (median 23.16 ->
// 21.93); still at 1,000 as before (11.81 million). What the moving view still costs beside the
// still one (about 6.1 million): the sight lines (about 3,460 a frame, 690 instructions each), the
// walk's squares and tiles (1.8 million), the fog (about 430 instructions a tile) and the filing.
// Timed pairs (scripts/bench-check 5 on one pinned core, in turns with the build before, load
// average 10-23 on 8 processors) could not tell the builds apart: panning at 1,000 tanks
// 2.26-3.80 ms before and 1.99-4.75 ms after, the still frame 1.16-2.03 and 1.14-2.95 ms.
// The passes over every tank on the map, later (callgrind with a 2 MB last level, the whole of
// MissionFrame in one steady frame, collected on it alone and dumped per frame, against the build
// before): a unit at rest (no order queued, no cargo to send out, no destruction begun, no move and
// no attack under way) of a class whose order step and update then do nothing (the gun tank and the
// turret vehicles that keep the plain update) is left out of both; the entity's first line now
// holds its state and list links, template, model instance and order count, and the state's
// movement line the attack's shot, so that the entity pass reads three lines of a resting tank
// instead of five. The entity pass gathers the entities whose node effects wait (a started emitter,
// a looped animation with an emitter mode), with those that join a list or start an emitter after
// it, and the node effects look only at those among the window's tiles instead of reading two lines
// of every tank there (none waits in this scene). At 4,000 tanks the entity pass 700,600 -> 404,800
// instructions and 21,500 -> 13,500 level 1 read misses, the node effects 371,700 -> 170
// instructions and 17,400 -> 13 misses. Still at 1,000 tanks 15.80 -> 15.55 million instructions,
// at 4,000 19.44 -> 18.69 million (growth 1.23x -> 1.20x); level 1 read misses 105,500 -> 98,200
// and 153,700 -> 122,200 (growth 1.46x -> 1.24x); reads from memory 67,100 -> 62,700 and 102,300 ->
// 81,400 (growth 1.52x -> 1.30x). Timed pairs (scripts/bench-check 5 on one pinned core, five turns
// each with the build before, load average 9.3-17.7 on 8 processors, a build running) followed the
// host more than the builds: the still frame at 1,000 tanks 1.33-2.84 ms before and 1.55-2.74 ms
// after, its growth 1.31-2.38x before (median 1.63x) and 1.21-1.65x after (1.44x), the panning
// frame's growth 1.29-1.49x (1.40x) and 1.18-1.37x (1.31x). What grows with the tanks on the map
// now is the entity pass's three lines of each (the list link, the detection masks that the
// visibility test reads every frame, the move and the shot), about 100 instructions a tank; the
// rest of the growth is per tank in view (the models and the status bars).
// The tanks in view, later (callgrind, one steady frame, --cache-sim=yes with a 2 MB last level,
// against the build before): a model's placement is loaded as the rotation times the translation
// (the identity and the translation's product with it left out: the same bits), a meshless leaf
// (three of the tank's four nodes) and a logo node are known from masks the instance takes at
// bind instead of five questions to the model a node, the lit vertices' two colours go in four
// vertices a step, an instance is one cache line (its relight countdowns a byte each, in place
// for up to eight nodes), a draw's packet is made once with its fields, and the status bars'
// pieces take their corners four lanes at once and their frames from fixed tables. A tank in
// view: the model about 3,710 -> 3,130 instructions, the bars about 1,940 -> 1,700. Still at
// 1,000 tanks 11.24 -> 11.13 million, at 4,000 15.00 -> 14.52 million (growth 3.77 -> 3.40
// million, 1.335x -> 1.305x in instructions); level 1 read misses 91,500 -> 91,700 and 135,800
// -> 135,800, reads from memory 58,600 -> 59,600 and 91,700 -> 91,600 (growth 33,100 -> 32,000).
// Timed pairs (scripts/bench-check 5 on one pinned core, six turns each with the build before,
// load average 1.1-4.7 on 8 processors): the still frame's growth read 1.44-1.64x (median 1.47x)
// for this build and 1.46-1.96x (median 1.65x) for the build before, the panning frame's
// 1.26-1.35x and 1.05-1.44x, the 1,000-tank still frame 0.85-1.35 ms and 0.82-1.41 ms, each
// build's figures following the host's phases.
// What grows is as before, thinner: per tank in view the model's one buffered draw through the
// device (opening the ring's buffer about 300 instructions, closing and drawing it about 500),
// its faces' indices (180), its matrices (about 330), the bars' ten quads (about 700 with their
// indices) and their placing (about 1,000); per tank on the map the entity pass and the node
// effects, bound by memory.
// Large pages, measured (one pinned core, in turns in one sitting, load average 3.7-14 on 8
// processors): the C library backing the whole heap with 2 MB pages (GLIBC_TUNABLES=
// glibc.malloc.hugetlb=1; this program's heap, about 47 MB, then all in them) does not steady the
// frame against the host's slow phases. Twelve turns of scripts/bench-check 3: the still frame's
// growth 1.25-2.06x (median 1.43x) with them and 1.08-2.16x (1.42x) without, the panning frame's
// 1.14-2.12x (1.29x) and 1.16-1.47x (1.25x), the 1,000-tank still frame 0.83-1.34 ms and
// 0.86-1.73 ms; sixteen turns of the frames alone, the growth 1.30-1.85x (1.61x) and 1.27-1.95x
// (1.56x). Beside them, a random walk over 4 MB of lines on one kind of page against the other read
// the same in the host's fast spells and 15 % slower on 4 KB pages in its slow ones, over 32 MB
// 9-13 % slower in both: the slow phases are the memory's, not the address translation's.
// The growth, function by function (callgrind --cache-sim=yes with a 2 MB last level, each figure
// the mean of twelve steady frames of one run, the frames after the first walks; against the
// build before). The figures of the round before the last (15.55 and 18.69 million, growth
// 1.20x) were of the third and fourth frames of a run, which still bring tile heights and render
// blocks up to date (about 4.6 million instructions more at either count); the steady still frame
// is 10.89 million instructions at 1,000 tanks and 13.86 million at 4,000 (1.273x), level 1 read
// misses 84,950 and 108,160 (1.273x), reads from memory 54,860 and 71,590 (1.305x). Of the 2.97
// million instructions that grow, per tank in view (126 -> 580): the model 1.42 million (about
// 3,140 a tank: its lit stream 1,410 with the batch's opening 305, closing and device draw 520
// and the faces' indices 180; the rest of its nodes' walk, matrices and meshless leaves, about
// 1,000; its view and placing about 730), the status bars 0.77 million (1,700: their pieces 710);
// per entity in the view window (188 -> 863 tested): the walk of the window's entities with
// their visibility tests 0.25 million (in the world grid); per tank on the map: the entity pass
// 0.30 million (about 100 a tank). Of the 16,700 more reads from memory: the entity pass 10,100
// (its three lines of each tank and its walk hints), the tanks in view 4,200 (about nine lines
// each: the entity's and the state's first and second lines, the model and bar lines, the
// instance, the idle timers, the colours), the window's walk and tests 1,400. A frame streams
// the target's clear and the present's copy (1.2 MB each) through the 2 MB last level, so every
// line the frame reads of a tank comes from memory at both counts, and the present's copy alone
// moves the level 1 read misses by up to 500 between builds with the heap's addresses. This
// round: the state's first line holds the whole world position (its last coordinate lay four
// bytes into the second line, which the visibility test, the model's view and the bars read of
// every entity in view for it alone); the node effects' pass number moved to the second line and
// the mark of a started node emitter to the entity's first line, where the entity pass reads it;
// and a walk hint of the entity pass is two words (the state's address carries the update mark in
// its lowest bit) instead of three. At 4,000 tanks the visibility test's level 1 read misses 877
// -> 14, the model's view 585 -> 4, the bars 1,901 -> 1,271, the entity pass 13,540 -> 13,040
// (reads from memory 13,520 -> 13,020, instructions 404,800 -> 392,700). The still frame: level 1
// read misses 84,950 -> 84,000 at 1,000 tanks and 108,160 -> 105,410 at 4,000 (growth 1.273x ->
// 1.255x), reads from memory 54,860 -> 54,640 and 71,590 -> 69,980 (1.305x -> 1.281x),
// instructions 10.89 -> 10.88 and 13.86 -> 13.84 million (1.273x -> 1.272x). The panning frame
// (mean of every frame after the first two of one run): level 1 read misses 108,780 -> 108,570
// and 132,850 -> 130,300 (growth 1.221x -> 1.200x), reads from memory 64,860 -> 64,800 and
// 83,160 -> 81,350 (1.282x -> 1.255x), instructions 17.04 -> 17.04 and 19.82 -> 19.79 million
// (1.163x -> 1.161x). Timed pairs (scripts/bench-check 5 on one pinned core, in turns with the
// build before, load average 3.0-5.7 on 8 processors, seven turns each over two sittings, the
// first four with the walk hints alone): the still frame's growth 1.24-1.56x (median 1.38x) for
// this build and 1.36-1.49x (1.42x) for the build before, the panning frame's 1.16-1.33x and
// 1.17-1.47x, the 1,000-tank still frame 0.83-1.32 ms and 0.85-1.21 ms; each build's figures
// follow the host's phases more than the builds. What grows is as the table above says, less the
// state's second line. A growth of 1.12x would leave 1.3 million instructions for 454 more tanks
// in view and 3,000 more on the map: with the entity pass and the window's walk as they are,
// under 1,700 a tank in view for its model and its bars, where its draw through the device (the
// batch's opening and closing, the draw with its check of the indices, the faces' indices: about
// 1,000) and the bars' placing (about 1,000) alone take more.
// The growth, function by function again (callgrind --cache-sim=yes with a 2 MB last level, one
// steady frame, the eighth of a run; against the build before). Of the 2.95 million instructions
// that 4,000 tanks add to the still frame (10.88 -> 13.83 million), the models of the tanks in
// view (126 -> 580) take 1.43 million, their status bars 0.77 million, the entity pass 0.29
// million, the window's walk with its visibility tests (188 -> 863 tested) 0.25 million; of the
// 15,100 more reads from memory, the entity pass 9,750, the drawn tanks 3,750, the window's walk
// 690, the terrain none (with a 1 MB last level as this host's second level: 15,900, the same
// split). So three quarters of the instructions that grow are the tanks in view, which the player
// sees, and two thirds of the memory that grows is the pass over every tank on the map. This
// round: a unit's record keeps a mark of a move along a path or an attack's shot started (set
// where either starts, dropped by the entity pass once it finds both over), and the pass reads the
// state's movement line of a resting unit only while the mark stands: two lines of a resting tank
// instead of three. The entity pass at 4,000 tanks 392,700 -> 364,700 instructions, reads from
// memory 13,020 -> 9,020 (at 1,000 3,270 -> 2,270). The still frame: instructions 10.88 -> 10.87
// million at 1,000 and 13.83 -> 13.80 million at 4,000 (1.271x -> 1.269x), level 1 read misses
// 83,300 -> 82,100 and 105,000 -> 101,200 (1.260x -> 1.232x), reads from memory 54,460 -> 52,270
// and 69,600 -> 65,450 (1.278x -> 1.252x). Timed pairs (scripts/bench-check 5 on one pinned
// core, three turns each in turns with the build before, load average 6-12 on 8 processors):
// the still frame's growth 1.33-1.54x for this build and 1.40-1.48x for the build before (three
// turns of the build before against itself earlier, at load 1.6-3.1: 1.32-1.74x), the panning
// frame's 1.26-1.36x and 1.25-1.36x: the host's phases hide the change. Then the test of the
// window's entities takes the local team, the view planes' squared normal lengths and the cheat
// key once a frame instead of once an entity (the same operations on the planes): at 4,000 tanks
// about 255,000 -> 198,000 instructions for 863 entities. The still frame then 10.85 million
// instructions at 1,000 tanks and 13.70 million at 4,000 (growth 2.95 -> 2.85 million, 1.262x),
// level 1 read misses 82,300 and 101,200 (1.229x), reads from memory 53,430 and 65,430 (1.225x;
// the 1,000-tank figure moves by about 1,000 between links with the heap's addresses). Timed
// pairs (scripts/bench-check 5 on one pinned core, four turns each in turns with the build
// before, load average 11-15 on 8 processors): the still frame's growth 1.21-1.87x for this
// build and 1.36-2.06x for the build before, the panning frame's 1.16-1.48x and 1.14-1.37x, the
// 1,000-tank still frame 0.92-1.60 ms and 1.01-1.50 ms: at that load the host decides. The
// terrain's 150,000 more instructions at 4,000 are 56 more tiles seen (3,153 -> 3,209): a tile's
// top for the sight test takes the entities standing on it. A growth of 1.25x in every phase
// needs the tanks in view cheaper (their model draws and bars, about 4,800 instructions each)
// and the state's first line left unread for a resting tank (its detection masks, which the pass
// tests every frame for the tank's visibility, would have to be followed where they are written).
// Tried later and not kept: the base pass's quads of a still view kept in vertex buffers of their
// own once the view stood for a frame (while the kept cells served and no tile among them was
// relit), drawn from there without being written again. The still frame at 1,000 tanks 820 ->
// 293 us and at 4,000 1,080 -> 525 us, the panning frame as before; but the growth then read 1.79x
// (the same 230-260 us of the tanks over a smaller base), and the demo mission's CPU a frame under
// the software driver did not fall (11.6 -> 12.2 ms, within the host's scatter): its still view
// relights a tile every few frames (of 322 terrain passes 205 drew the kept quads, 45 wrote them
// anew and 72 streamed them), and each rewrite has the driver's copy of the buffers made anew.
// Where the panning frame's own time goes (1,000 tanks, perf with DWARF call chains, cores 10-11
// at load 3-4, 2.1 ms a frame): the visible-tile walk 28 % (its sight tests 18 %, about 4,400
// segments and 25,000 ground samples a frame, a quarter of the segments blocked: the hidden
// tiles' four corners), the fog of every tile for the moved eye 12 %, the cells filed anew 13 %,
// the base pass's quads as in the still frame. The still frame keeps the walk whole, so the
// panning frame is 1.8x it (bench-check 3, cores 2,3, load 4-6: 1.09 and 1.97 ms). A walk that
// reuses the last one's answers as the eye moves would have to show that a tile's sight lines,
// sampled every eighth of their grid length from the corner to the moved eye, meet the same
// ground: the samples all move with the eye, so no answer of the last walk stands for the new one
// without sampling again, and a bound that would let one stand (each sample's clearance against
// the slope of the ground around it) has not been worked out; neither was built. The sea mesh,
// rebuilt whenever the eye moves, is 0.2-0.3 % of the demo mission's samples while panning (334
// patches shown of about 1,000 sea words), too little for a rebuild by parts to show.
// The moving view's walk, later (callgrind over one run's frames, and scripts/bench-check 5 on
// core 13, three turns each in turns with the build before, load average 8.3-9.9 on 15
// processors): a tile's sight test keeps how far the eye may move before its answer may change
// (per sample, its clearance against the eye's rise and against its move times the slope of the
// ground around the sample, and the room before the segment's count of samples changes), and a
// walk from an eye within that takes the answer instead of sampling again; the walk's order and
// its other tests are as before, so it lists what a walk testing every tile anew lists
// (tests/world/grid_visible_pan_test.cpp compares them over pans). At 1,000 tanks panning, about
// 2,470 tiles a frame take their test (`sight_kept`; the frame lists about 3,180); the segments
// tested fall from about 4,280 to 1,390 a frame and their instructions from 2.35 to 1.26 million
// (a measured test costs more than a plain one, and the misses are the grazing lines, whose
// answers stand the shortest; about a third of them a segment's count of samples changing, every
// 8 grid points of its length). The sea mesh now writes only the patches whose step, borders,
// block or corner fog changed, and locks no buffer when none did. Timed, median of three: panning
// at 1,000 tanks 2.20 -> 1.85 ms, the still frame 1.16 -> 1.15 ms, panning over still 1.79x ->
// 1.56x, the panning frame's growth to 4,000 1.21x -> 1.37x (1.34-2.19x over the three turns);
// the panning targets of 1.5 ms and 1.25 times the still frame are not met. Tried and not kept:
// a tile's fog kept while every sample's distance stays within its run of equal fog table entries
// (exact where a tile's four corners are not 0): the table's ramp changes every entry past the
// first sixteenth of the view distance, so 168 of 3,179 tiles a frame kept theirs, and measuring
// the runs cost more than it saved. What the moving view still costs beside the still one: the
// fog of every tile (about 1.4 million instructions), the sight tests left (1.3 million), the
// walk's squares (about 1.2 million) and the cells filed anew (about 0.35 million).
// The walk's squares, later (callgrind, the mean of every steady frame of one run, against the
// build before): a square whose nearest corner lies a rounding margin in front of a side plane
// leaves that plane's test out of every square inside it (while their bounds meet its own; a walk
// with reuse off tests every square against every plane, and tests/world/grid_visible_pan_test.cpp
// compares the two over pans), a block takes its four tiles without a call each, and a tile's kept
// sight test is checked inside that step. The walk with its sight tests 3.22 -> 2.21 million
// instructions a panning frame (its box tests about 0.70 -> 0.06 million); panning at 1,000 tanks
// 15.69 -> 14.80 million, at 4,000 18.50 -> 17.61 million, still at 1,000 as before (10.86
// million): panning over still 1.445x -> 1.363x in instructions. Timed (scripts/bench-check 5 on
// core 3, three turns each in turns with the build before, load average 10.6-11.9 on 15
// processors), medians of the turns: panning at 1,000 tanks 2.03 ms before and 1.99 ms after,
// panning over still 1.74x and 1.63x, the panning frame's growth to 4,000 1.32x and 1.33x; each
// build's turns spread over 0.3-0.5 ms with the host. What the moving view still costs beside the
// still one: the fog of every tile for the moved eye (1.41 million instructions, and about an
// eighth of the frame's time sampled on one core: its square roots and divisions), the sight
// tests made anew (1.05 million: about 960 tiles a frame, 1,330 segments), the walk's tiles and
// squares with the checks of the kept tests (about 1.15 million) and the cells filed anew (0.27
// million).
// The kept sight tests, later (callgrind, the mean of the steady frames of one run, against the
// build before): a kept test stood only while the eye's move stayed under the room before one of
// its lines' sample counts could change (a quarter of a grid point a frame against a room of 0-4),
// so most tests made anew were lines whose count had not changed at all. A kept test past that
// room now stands once the counts are taken again for the moved eye and found the same (a square
// root per line, against about 680 instructions a line tested anew). Panning at 1,000 tanks about
// 3,050 tiles a frame take their test (2,780 of them recounted), 2,470 before; the tiles tested
// anew 873 -> 377 and their segments 1,273 -> 468; the walk with its sight tests 2.39 -> 1.87
// million instructions. Panning at 1,000 tanks 14.80 -> 14.41 million, at 4,000 17.57 -> 17.23
// million; still as before (10.86 and 13.73 million): panning over still 1.363x -> 1.327x in
// instructions. Timed (scripts/bench-check 5 on core 14, three turns each in turns with the build
// before, load average 22-28 on 15 processors, core 13 taken by another run), medians of the
// turns: panning at 1,000 tanks 1.97 ms before and 1.92 ms after, the still frame 1.42 and 1.28
// ms, panning over still 1.62x and 1.55x; each build's turns spread over 0.4-0.7 ms with the host.
// What the moving view still costs beside the still one (about 3.5 million): the fog of every tile
// for the moved eye (1.41 million), the walk's tiles and squares with the checks of the kept tests
// (about 1.4 million), the sight tests made anew (0.44 million: mostly lines grazing the ground,
// whose answers stand for no move) and the cells filed anew (0.27 million).
// The fog of a moving view's tiles, later (callgrind with --dump-after on the frame, each steady
// frame of one run beside the same frame of the build before's run, the frames after the first
// three): a tile's nine samples read their positions four at once as four floats each, turned
// into x, y and z by shuffles instead of gathered coordinate by coordinate; the table is read
// with the lanes' indices taken straight from the register and the lanes beyond the view
// distance cleared only when there are any; the middle sample is one lane's operations; the 25
// factors are written as single bytes (each colour's alpha and the kept byte) with the grid left
// in registers; the eye, the distance and the table are taken once a pass instead of once a
// tile. The colours and kept bytes are the same for every tile and eye
// (tests/world/grid_tile_fog_test.cpp compares them with the point fog factor's nine samples and
// their means over eyes, view distances and fog tables). The fog 1.375 -> 0.773 million
// instructions a panning frame at 1,000 tanks (about 3,160 tiles: 435 -> 245 a tile, 263 with
// the pass's own step for it); panning 14.47 -> 13.89 million (mean of 34 paired frames), still
// as before (10.86 million): panning over still 1.332x -> 1.279x in instructions, the 1.25x
// target not met. Tried and not kept: the between-values and the writes in 16-bit lanes (a row
// of sums of the samples' neighbours halved or, between sample rows, quartered), 0.786 million;
// the tile's fog inlined into the pass's loop, no fewer.
// The moving view's walk, later again (callgrind with --dump-after on the frame, each steady frame
// of one run beside the same frame of the build before's run, 31 frames at 1,000 tanks and 24 at
// 4,000): a kept sight test past its own slack whose lines' counts, taken again, were the same
// measures the eye's move from the eye they were taken for, with the room they have there (as the
// test's own slack is found), instead of counting again every frame from then on: about 2,180 ->
// 550 recounts a frame (`sight_recounted`; `sight_counts_kept` about 2,270), 0.24 -> 0.12 million
// instructions. The tile's step runs inside the block's (no call a tile: 0.76 million instructions
// of its own before, about a sixth of them the call's), the walk takes the memos once, the sight
// lines' sample counts and the grid points' world positions are inline, and the base pass files a
// tile's kept runs without a call each. A tile's height update asked for by nothing but its cluster
// taking a render block anew, over height bytes unchanged since the tile's last one, keeps its
// height bounds and cell classes and takes only its top again (for the entities standing on it) and
// its positions; the terrain serial moves as before (tests/world/grid_visible_pan_test.cpp rebuilds
// such tiles and compares their bounds, classes and block data, and its pans compare the walk with
// a fresh one). In these runs such updates were 0.05 -> 0.01 million instructions a frame (a tile's
// was about 28,600 before); a longer pan that takes more blocks anew saves more. The walk with its
// sight tests 1.92 -> 1.58 million, the base pass's filing with the fog 1.17 -> 1.10 million.
// Panning at 1,000 tanks 13.91 -> 13.45 million instructions a frame, at 4,000 16.72 -> 16.28
// million; still as before (medians 10.85 and 13.72 million): panning over still 1.281x -> 1.239x,
// the panning frame's growth to 4,000 1.202x -> 1.210x, the still frame's 1.264x as before. Timed
// (two turns each with the build before, --benchmark_min_time=1 on core 13, load average 0.9-2.4 on
// 15 processors): panning at 1,000 tanks 1.61 and 1.61 ms before, 1.49 and 1.54 ms after, the still
// frame 1.12-1.14 and 1.08-1.09 ms, panning over still 1.41-1.44x and 1.37-1.43x; a run of 837
// panning frames kept the bounds of about 4 tiles a frame (`heights_kept`). What the moving view
// still costs beside the still one (about 2.6 million): the fog of every tile for the moved eye
// (0.77 million), the walk's squares and tiles with the checks of the kept tests (about 1.0
// million), the sight tests made anew (about 430 tiles a frame, 0.43 million) and the filing with
// the base pass's look-ahead (about 0.3 million).
#include <benchmark/benchmark.h>

#include <cmath>

#include "entities/bullet.h"
#include "entities/entity.h"
#include "entities/entity_pass.h"
#include "entities/mesh_entity.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/mission_frame.h"
#include "net/game_server.h"
#include "render/screen_marks.h"
#include "ui/window_manager.h"
#include "units/unit_base.h"
#include "world/grid.h"
#include "world_scene.h"

namespace {

using namespace kvz;

constexpr int kSide = 16;

// The frames of a scene of state.range(0) tanks: with `pan`, the camera moves 2 units sideways a
// frame (a camera key held, 120 units a second at 60 frames a second), sweeping 1,200 units to
// one side and back, so that every frame sees some ground anew.
void MissionFrames(benchmark::State& state, bool pan) {
  // The hooks go in once the scene stands, as the program installs them after start-up.
  bench::WorldScene scene("mission_frame", kSide, static_cast<int>(state.range(0)), true);
  if (!scene.Start()) {
    state.SkipWithError("the scene could not be made");
    return;
  }
  GameStateStruct& game = GetGameState();
  game.appMode = AppMode::Mission;
  // The steady frame is measured: the first frame's briefing and autosave happen once a mission.
  game.firstFrameDone = true;
  ResetMissionFrame();
  CameraRecord camera;
  camera.x = scene.Centre();
  camera.y = 300.0f;
  camera.z = scene.Centre() - 1500.0f;
  camera.pitch = 0.5f;
  GetFrameState().RestoreCamera(camera, 300.0f);
  // The pointer rests in the middle of the screen: at an edge it would turn the camera.
  GetWindowManager().SetPointerPos(WidgetPoint{320, 240});
  MissionFrame();
  const uint32_t walksBefore = scene.grid().tile_walks();
  const uint32_t sightBefore = scene.grid().sight_tests_reused();
  const uint32_t recountedBefore = scene.grid().sight_tests_recounted();
  const uint32_t countsKeptBefore = scene.grid().sight_counts_kept();
  const uint32_t heightsKeptBefore = scene.grid().tile_heights_kept();
  const float start = camera.x;
  float step = 2.0f;
  for (auto _ : state) {
    if (pan) {
      if (std::fabs(camera.x + step - start) > 600.0f) step = -step;
      camera.x += step;
      GetFrameState().RestoreCamera(camera, 300.0f);
    }
    MissionFrame();
  }
  // Walks of the visible tiles per frame: once the first frames have brought the heights and the
  // render blocks up to date (two walks), the still view keeps its tiles and walks none.
  state.counters["walks"] = benchmark::Counter(static_cast<double>(scene.grid().tile_walks() - walksBefore),
                                               benchmark::Counter::kAvgIterations);
  // Per frame, the tiles whose sight tests a moving view's walk took from an earlier walk.
  state.counters["sight_kept"] = benchmark::Counter(static_cast<double>(scene.grid().sight_tests_reused() - sightBefore),
                                                    benchmark::Counter::kAvgIterations);
  // Of those, the tests taken once their lines' sample counts were taken again for the moved eye
  // and found the same,
  state.counters["sight_recounted"] = benchmark::Counter(
      static_cast<double>(scene.grid().sight_tests_recounted() - recountedBefore), benchmark::Counter::kAvgIterations);
  // and the tests taken without counting again, within the room of the eye a recount was for.
  state.counters["sight_counts_kept"] = benchmark::Counter(
      static_cast<double>(scene.grid().sight_counts_kept() - countsKeptBefore), benchmark::Counter::kAvgIterations);
  // Per frame, the tiles of clusters taking a render block anew that kept their height bounds.
  state.counters["heights_kept"] = benchmark::Counter(
      static_cast<double>(scene.grid().tile_heights_kept() - heightsKeptBefore), benchmark::Counter::kAvgIterations);

  int visible = 0, drawn = 0;
  for (Entity* e = scene.grid().visible_entities(); e; e = e->nextVisible) {
    ++visible;
    if (e->meshInstance != nullptr) ++drawn;
  }
  int tiles = 0;
  for (GridTile* t = scene.grid().visible_tiles; t; t = t->next_visible) ++tiles;
  state.counters["tiles"] = tiles;
  state.counters["visible"] = visible;
  state.counters["drawn"] = drawn;
  if (tiles == 0) state.SkipWithError("the frame saw no ground");
  if (game.appMode != AppMode::Mission) state.SkipWithError("the mission did not keep running");
  // As at the end of a mission: nothing of this run's entities stays in the hover slots and the
  // screen points, which the next run's first frame would pick from after the scene is gone.
  game.appMode = AppMode::MainMenu;
  game.firstFrameDone = false;
  game.hoverEntities[0] = game.hoverEntities[1] = nullptr;
  ResetStatusBarRects();
  ResetEntityScreenPoints();
  ResetMissionFrame();
}
void BM_MissionFrame(benchmark::State& state) { MissionFrames(state, false); }
BENCHMARK(BM_MissionFrame)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

void BM_MissionFramePanning(benchmark::State& state) { MissionFrames(state, true); }
BENCHMARK(BM_MissionFramePanning)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

}  // namespace
