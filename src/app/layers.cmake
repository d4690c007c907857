# The library's layers, bottom up. Each source file belongs to the first layer whose pattern
# matches its path (relative to this folder); whatever matches nothing is domain. The same map
# builds the layer targets and checks that no file includes a file of a higher layer.
# The camera layer holds the platform camera scanner alone, so that only it links Qt Multimedia
# and zbar.
set(QUILLOMAR_LAYERS core store domain camera ui app)

# Layers that live in folders of their own: their rules name whole folders (or files at the
# library's root), and a folder holding a file of one of them holds no file of another layer,
# so that code of these layers never sits among the files of a lower one.
set(QUILLOMAR_FOLDER_LAYERS camera app)

set(QUILLOMAR_LAYER_RULES
  "camera|^packages/barcode_scanner/camera/"
  # Widget code outside the ui folders.
  "ui|^utils/ui_window_manager\\."
  "ui|^utils/decimal_input_filter\\."
  "ui|^overlay_host\\."
  "ui|^packages/event_handler/service/warning_manager\\."
  "ui|^service/telemetry/telemetry_ui\\."
  # The service kit's facade and look open pages; its core, analytics and data are domain.
  "ui|^kit/vantorelle\\."
  "ui|^kit/appearance/"
  # The composition root and the shell.
  "app|^(main|app|application|single_instance|startup_failure)\\."
  "app|^binding/"
  "app|^navigation/"
  # The interface.
  "ui|^styles/"
  "ui|^widgets/"
  "ui|^features/form_fields/"
  # A feature's public face for the interface: the widgets other features show.
  "ui|^features/[^/]+/[^/]+_widgets\\.h$"
  "ui|^features/home/home_screen\\."
  "ui|/presentation/"
  "ui|^features/settings/"
  "ui|^packages/drop_down_alert/"
  # Services every layer uses, and the record codec.
  "core|^runtime/"
  "core|^utils/"
  "core|^networking/"
  "core|^localization/"
  "core|^features/failure/"
  "core|^features/core/data/model/record_json\\."
  "core|^packages/pos_caching/(binary_reader|binary_writer|box_value|box_key|box_error|stored_object|type_adapter|adapter_registry|decode_cache|record_parse_error)\\."
  "core|^packages/cache_storage/(key_value_store|preference_keys)\\."
  # Records kept under the store's folder are records like any other.
  "domain|^packages/pos_caching/models/"
  "store|^packages/pos_caching/"
  "store|^packages/cache_storage/"
  "store|^packages/secure_store/"
)

# Includes refused even where the layers allow them, as "<file pattern>|<included pattern>".
# The event-bus manager reaches the sales screen only through the ports the domain declares,
# and the sale engine reads its cart through its own interface and fires no bus event; nor do
# the sell feature (its rules and its receipt offer), which reports through hooks the
# composition root wires.
set(QUILLOMAR_REFUSED_INCLUDES
  "^binding/event_bus_manager\\.|^features/home/"
  "^binding/event_bus_manager\\.|/presentation/"
  "^packages/event_handler/service/sell_manager/|^features/home/"
  "^packages/event_handler/service/sell_manager/|/presentation/"
  "^packages/event_handler/service/sell_manager/|^packages/event_handler/service/event_bus"
  "^features/sell/domain/|^features/home/"
  "^features/sell/|^packages/event_handler/service/event_bus"
  # Deleting an account leaves the sales screen's header to the composition root.
  "^features/delete_account/|^features/home/"
)

# The features every other builds on: they use no feature outside this list, so that the
# features of records never form one knot through them.
set(QUILLOMAR_BASE_FEATURES core failure)

# Sets <out> to the layer of <path> (relative to src/app).
function(quillomar_layer_of path out)
  foreach(rule IN LISTS QUILLOMAR_LAYER_RULES)
    string(FIND "${rule}" "|" bar)
    string(SUBSTRING "${rule}" 0 ${bar} layer)
    math(EXPR start "${bar} + 1")
    string(SUBSTRING "${rule}" ${start} -1 pattern)
    if(path MATCHES "${pattern}")
      set(${out} ${layer} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} domain PARENT_SCOPE)
endfunction()

# Sets <out> to the position of <layer> in QUILLOMAR_LAYERS (0 = core).
function(quillomar_layer_rank layer out)
  list(FIND QUILLOMAR_LAYERS ${layer} rank)
  set(${out} ${rank} PARENT_SCOPE)
endfunction()
