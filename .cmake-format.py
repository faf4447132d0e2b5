# cmake-format's settings for the tree's CMake files; scripts/check-format holds every
# CMakeLists.txt and .cmake file to them.
with section("format"):
    line_width = 100
    tab_size = 2
    # Arguments stay on as few lines as fit before each goes on a line of its own.
    max_pargs_hwrap = 100
    max_subgroups_hwrap = 4
    max_rows_cmdline = 100
    dangle_parens = False
    min_prefix_chars = 4
    max_prefix_chars = 30

with section("markup"):
    # Comments are prose: left as written.
    enable_markup = False
