# The addon with libdorvane compiled in: one self-contained dorvane.node that needs no installed
# library. scripts/library.js says where the library's sources are.
{
  'targets': [
    {
      'target_name': 'dorvane',
      'sources': [
        'src/addon.cpp',
        '<!@(node scripts/library.js sources)',
      ],
      'include_dirs': ['<!(node scripts/library.js dir)'],
      # node-addon-api is only headers: taken straight from its folder, without its gyp targets,
      # whose makefiles would land beside the package when npm puts node-addon-api next to it.
      'defines': ['NAPI_VERSION=8', 'NODE_ADDON_API_DISABLE_CPP_EXCEPTIONS', 'DORVANE_STATIC'],
      # Node's default frame pointer costs the minifiers' inner loops about a tenth of their speed.
      'cflags!': ['-fno-omit-frame-pointer'],
      'cflags_cc!': ['-std=gnu++17'],
      'cflags_cc': [
        '-std=c++20',
        '-fvisibility=hidden',
        # As system headers: the warnings are for this package's own code.
        "-isystem<!(node -p \"path.dirname(require.resolve('node-addon-api/napi.h'))\")",
        '-Wall', '-Wextra', '-Wpedantic', '-Wconversion', '-Wsign-conversion', '-Wshadow',
      ],
      # Only Node's entry points leave the addon: the library's C functions stay inside it, so
      # a libdorvane.so loaded elsewhere in the process can neither take their calls nor clash.
      'ldflags': ['-Wl,--version-script=<(module_root_dir)/src/exports.map'],
    },
  ],
}
