#!/bin/sh
# Regenerates all generated content: quiz and furniture tables, furniture.json, pictures and
# sounds, the 3D models with their materials and controllers under assets/Resources/, the model
# preview scene and its picture docs/pictures/models.png. Everything is deterministic, so an
# unchanged generator reproduces the committed files byte for byte.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${MB_CONTENT_BUILD_DIR:-$root/build/content}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target mb_content_pictures mb_model_preview

python3 "$here/generate.py" "$build/pictures.json"
"$build/tools/content/mb_content_pictures" "$build/pictures.json" "$root/assets/Resources"
python3 "$here/generate_models.py"
"$build/tools/content/mb_model_preview" ModelPreview "$root/docs/pictures/models.png"
python3 "$here/lint"
