# The fuzz programs: name, sources (in fuzz/) and the libraries they reach. Included by
# fuzz/CMakeLists.txt (libFuzzer programs, clang only) and by tests/fuzz/CMakeLists.txt (replays
# of the committed inputs in every build), each with its own mb_fuzz_target.
set(_mb_scene_libs engine_scene_io engine_ui engine_render engine_core)
mb_fuzz_target(scene_files SOURCES scene_files_fuzz.cpp DEPS ${_mb_scene_libs})
mb_fuzz_target(template SOURCES template_fuzz.cpp DEPS ${_mb_scene_libs})
mb_fuzz_target(stored_settings SOURCES stored_settings_fuzz.cpp DEPS engine_storage engine_core)
mb_fuzz_target(table_loader SOURCES table_loader_fuzz.cpp DEPS game_data engine_resources engine_core)
mb_fuzz_target(star_data SOURCES star_data_fuzz.cpp DEPS game_data engine_storage engine_core nlohmann_json::nlohmann_json)
mb_fuzz_target(session_answers SOURCES session_answers_fuzz.cpp
               DEPS game_records game_server game_data game_user engine_storage engine_core framework_core)
mb_fuzz_target(deep_link SOURCES deep_link_fuzz.cpp DEPS game_server engine_core)
mb_fuzz_target(local_listener SOURCES local_listener_fuzz.cpp DEPS framework_net engine_core)
mb_fuzz_target(server_form SOURCES server_form_fuzz.cpp DEPS mb_school_server)
mb_fuzz_target(child_record SOURCES child_record_fuzz.cpp DEPS mb_school_server)
mb_fuzz_target(teacher_forms SOURCES teacher_forms_fuzz.cpp DEPS mb_school_server)
mb_fuzz_target(game_api SOURCES game_api_fuzz.cpp DEPS mb_school_server nlohmann_json::nlohmann_json)
mb_fuzz_target(school_gate SOURCES school_gate_fuzz.cpp DEPS mb_school_server)
