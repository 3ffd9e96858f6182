#!/bin/sh
# Starts scene from a terminal: it reads its three pictures from its working
# directory, so it runs in the folder that holds them. Both are found beside
# this script (../libexec/scene and ../share/scene), wherever the tree was installed.
here=$(dirname "$(readlink -f "$0")")
cd "$here/../share/scene" || exit 1
exec "$here/../libexec/scene/scene"
