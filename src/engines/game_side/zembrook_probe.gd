extends SceneTree
# Zembrook's engine probe: loads each script of the list and checks each
# engine class, one by one, and says on standard error which of them load.
# Engine errors printed while a script loads fall between its BEGIN and END
# lines, which is how the program tells what failed and why.

func _initialize() -> void:
	var webview := "res://addons/zembrook_editor/zembrook_webview.gdextension"
	if FileAccess.file_exists(webview) and not GDExtensionManager.is_extension_loaded(webview):
		GDExtensionManager.load_extension(webview)
	var list := FileAccess.get_file_as_string("res://zembrook_probe_list.txt")
	for line in list.split("\n"):
		if line.strip_edges().is_empty():
			continue
		var fields := line.split("|")
		if fields.size() < 3:
			continue
		if fields[0] == "script":
			printerr("ZEMBROOK_PROBE_BEGIN " + fields[1])
			var script = ResourceLoader.load(fields[2], "", ResourceLoader.CACHE_MODE_IGNORE)
			var loads: bool = script is Script and script.can_instantiate()
			printerr("ZEMBROOK_PROBE_END %s %s" % [fields[1], "loads" if loads else "fails"])
		elif fields[0] == "class":
			var known := ClassDB.class_exists(fields[2])
			printerr("ZEMBROOK_PROBE_CLASS %s %s" % [fields[1], "loads" if known else "fails"])
	printerr("ZEMBROOK_PROBE_DONE")
	quit(0)
