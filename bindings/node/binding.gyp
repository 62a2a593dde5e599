# The addon with libdorvane compiled in: one self-contained dorvane.node that needs no installed
# library. scripts/library.js says where the library's sources are and groups them by the flags
# the library's sources.txt gives them: the addon compiles set 0, and each other set is a static
# library of its own, since gyp sets flags per target.
{
  'target_defaults': {
    'include_dirs': ['<!(node scripts/library.js dir)'],
    'defines': ['DORVANE_STATIC'],
    # Node's default frame pointer costs the minifiers' inner loops about a tenth of their speed.
    'cflags!': ['-fno-omit-frame-pointer'],
    'cflags_cc!': ['-std=gnu++17'],
    'cflags_cc': [
      '-std=c++20',
      '-fvisibility=hidden',
      '-Wall', '-Wextra', '-Wpedantic', '-Wconversion', '-Wsign-conversion', '-Wshadow',
    ],
  },
  'targets': [
    {
      'target_name': 'dorvane',
      'sources': [
        'src/addon.cpp',
        '<!@(node scripts/library.js sources 0)',
        # Fails the configuration when the list's sets and the targets below no longer match.
        '<!@(node scripts/library.js sets 4)',
      ],
      'dependencies': ['flag_set_1', 'flag_set_2', 'flag_set_3'],
      # node-addon-api is only headers: taken straight from its folder, without its gyp targets,
      # whose makefiles would land beside the package when npm puts node-addon-api next to it.
      'defines': ['NAPI_VERSION=8', 'NODE_ADDON_API_DISABLE_CPP_EXCEPTIONS'],
      # As system headers: the warnings are for this package's own code.
      'cflags_cc': [
        "-isystem<!(node -p \"path.dirname(require.resolve('node-addon-api/napi.h'))\")",
      ],
      # Only Node's entry points leave the addon: the library's C functions stay inside it, so
      # a libdorvane.so loaded elsewhere in the process can neither take their calls nor clash.
      'ldflags': ['-Wl,--version-script=<(module_root_dir)/src/exports.map'],
    },
    {
      'target_name': 'flag_set_1',
      'type': 'static_library',
      'sources': ['<!@(node scripts/library.js sources 1)'],
      'cflags_cc': ['<!@(node scripts/library.js flags 1)'],
    },
    {
      'target_name': 'flag_set_2',
      'type': 'static_library',
      'sources': ['<!@(node scripts/library.js sources 2)'],
      'cflags_cc': ['<!@(node scripts/library.js flags 2)'],
    },
    {
      'target_name': 'flag_set_3',
      'type': 'static_library',
      'sources': ['<!@(node scripts/library.js sources 3)'],
      'cflags_cc': ['<!@(node scripts/library.js flags 3)'],
    },
  ],
}
