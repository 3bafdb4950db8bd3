# Zembrook's main scene probe. Run headless as
#   godot --headless --path <game> --script <this file> -- nonce=<n> scene=res://<main scene> readback=<file> [reportEnvironment=true] [holdAfterReadbackMilliseconds=<ms>]
# It loads the main scene, instantiates it under the tree's root, lets one
# frame pass and writes a JSON readback to the named file (never to standard
# output, which a game may turn off). The program checks every field.
extends SceneTree

const SCHEMA_VERSION := "zembrook.nativeSceneProbe.v2"
const STAGE_CAPABILITY_ROOT := "res://stage_generated/capabilities/"
const DEPENDENCY_WALK_LIMIT := 4096
const DEPENDENCY_REPORT_LIMIT := 32
const EXIT_HOLD_INVALID := 40
const EXIT_ARGUMENTS_INVALID := 41
const EXIT_MAIN_SCENE_UNLOADABLE := 42
const EXIT_MAIN_SCENE_UNINSTANTIABLE := 43
const EXIT_READBACK_UNWRITABLE := 44
const HOLD_LIMIT_MILLISECONDS := 60000
const ENVIRONMENT_NAMES: Array[String] = [
	"PATH", "HOME", "TMPDIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
	"USERPROFILE", "APPDATA", "LOCALAPPDATA", "TEMP", "TMP",
]


func _initialize() -> void:
	_run.call_deferred()


# name=value arguments after "--"; the first "=" splits; later ones win.
func _read_arguments() -> Dictionary:
	var found := {}
	for argument in OS.get_cmdline_user_args():
		var equals: int = String(argument).find("=")
		if equals < 0:
			continue
		found[String(argument).substr(0, equals)] = String(argument).substr(equals + 1)
	return found


func _run() -> void:
	var arguments := _read_arguments()
	var hold := int(String(arguments.get("holdAfterReadbackMilliseconds", "0")).to_int())
	if hold < 0 or hold > HOLD_LIMIT_MILLISECONDS:
		push_error("Zembrook scene probe hold invalid")
		quit(EXIT_HOLD_INVALID)
		return
	var nonce := String(arguments.get("nonce", ""))
	var scene_path := String(arguments.get("scene", ""))
	var readback_path := String(arguments.get("readback", ""))
	var report_environment := String(arguments.get("reportEnvironment", "false")) == "true"
	if nonce.is_empty() or readback_path.is_empty() or not scene_path.begins_with("res://"):
		push_error("Zembrook scene probe arguments invalid")
		quit(EXIT_ARGUMENTS_INVALID)
		return

	var loaded: Resource = ResourceLoader.load(scene_path, "", ResourceLoader.CACHE_MODE_IGNORE)
	if loaded == null or not (loaded is PackedScene):
		push_error("Zembrook scene probe could not load PackedScene")
		quit(EXIT_MAIN_SCENE_UNLOADABLE)
		return
	var instance: Node = (loaded as PackedScene).instantiate()
	if instance == null:
		push_error("Zembrook scene probe could not instantiate PackedScene")
		quit(EXIT_MAIN_SCENE_UNINSTANTIABLE)
		return
	root.add_child(instance)
	await process_frame

	var rendering := _rendering()
	var readback := {
		"schemaVersion": SCHEMA_VERSION,
		"nonce": nonce,
		"scenePath": scene_path,
		"sceneSha256": FileAccess.get_sha256(scene_path),
		"loaded": true,
		"instantiated": true,
		"renderingMethod": rendering[0],
		"renderingDriver": rendering[1],
		"duplicateCapabilityMounts": _duplicate_capability_mounts(),
		"dependencyResolution": _dependency_resolution(scene_path),
	}
	if report_environment:
		readback["environment"] = _environment()

	var file := FileAccess.open(readback_path, FileAccess.WRITE)
	if file == null:
		push_error("Zembrook scene probe could not write its readback: " + error_string(FileAccess.get_open_error()))
		quit(EXIT_READBACK_UNWRITABLE)
		return
	file.store_string(JSON.stringify(readback))
	file.close()
	if hold > 0:
		await create_timer(hold / 1000.0).timeout
	quit(0)


# Asked by name: engines before 4.4 have neither method, and a direct call
# would keep this script from loading there.
func _rendering() -> Array[String]:
	var method := ""
	var driver := ""
	if RenderingServer.has_method("get_current_rendering_method"):
		method = String(RenderingServer.call("get_current_rendering_method"))
	if RenderingServer.has_method("get_current_rendering_driver_name"):
		driver = String(RenderingServer.call("get_current_rendering_driver_name"))
	return [method, driver]


func _all_nodes() -> Array[Node]:
	var nodes: Array[Node] = []
	var stack: Array[Node] = [root]
	while not stack.is_empty():
		var node: Node = stack.pop_back()
		nodes.append(node)
		for child in node.get_children():
			stack.push_back(child)
	return nodes


func _duplicate_capability_mounts() -> Array:
	var mounts := {}
	for node in _all_nodes():
		var path: String = (node as Node).scene_file_path
		if not path.begins_with(STAGE_CAPABILITY_ROOT):
			continue
		if not mounts.has(path):
			mounts[path] = []
		(mounts[path] as Array).append(String((node as Node).get_path()))
	var scenes: Array = mounts.keys()
	scenes.sort()
	var entries := []
	for scene in scenes:
		var node_paths: Array = mounts[scene]
		if node_paths.size() < 2:
			continue
		node_paths.sort()
		entries.append({"scene": scene, "mountCount": node_paths.size(), "nodePaths": node_paths})
	return entries


func _dependency_resolution(main_scene: String) -> Dictionary:
	var seen := {}
	var stack: Array[String] = []
	for node in _all_nodes():
		var path: String = (node as Node).scene_file_path
		if not path.is_empty() and not seen.has(path):
			seen[path] = true
			stack.append(path)
	if not seen.has(main_scene):
		seen[main_scene] = true
		stack.append(main_scene)

	var scanned := 0
	var complete := true
	var unresolved := {}
	var uncompiled := {}
	while not stack.is_empty():
		var current: String = stack.pop_back()
		for reference in ResourceLoader.get_dependencies(current):
			if scanned >= DEPENDENCY_WALK_LIMIT:
				complete = false
				stack.clear()
				break
			scanned += 1
			var resolved_path := ""
			var resolved: Resource = null
			for part in String(reference).split("::", false):
				if not ResourceLoader.exists(part):
					continue
				var candidate: Resource = ResourceLoader.load(part, "", ResourceLoader.CACHE_MODE_REUSE)
				if candidate != null:
					resolved_path = part
					resolved = candidate
					break
			if resolved == null:
				unresolved[reference] = true
				continue
			if seen.has(resolved_path):
				continue
			seen[resolved_path] = true
			if resolved is Script and not (resolved as Script).can_instantiate():
				uncompiled[resolved_path] = true
			stack.append(resolved_path)
		if not complete:
			break

	var unresolved_list: Array = unresolved.keys()
	unresolved_list.sort()
	var uncompiled_list: Array = uncompiled.keys()
	uncompiled_list.sort()
	return {
		"scanned": scanned,
		"complete": complete,
		"unresolved": unresolved_list.size(),
		"unresolvedReferences": unresolved_list.slice(0, DEPENDENCY_REPORT_LIMIT),
		"uncompiledScripts": uncompiled_list.size(),
		"uncompiledScriptPaths": uncompiled_list.slice(0, DEPENDENCY_REPORT_LIMIT),
	}


func _environment() -> Dictionary:
	var values := {}
	for name in ENVIRONMENT_NAMES:
		values[name] = OS.get_environment(name)
	values["PWDPresent"] = OS.has_environment("PWD")
	values["SHLVLPresent"] = OS.has_environment("SHLVL")
	values["underscorePresent"] = OS.has_environment("_")
	values["cargoManifestDirPresent"] = OS.has_environment("CARGO_MANIFEST_DIR")
	values["inheritedSecretPresent"] = OS.has_environment("ZEMBROOK_PHASE4_PREFLIGHT_INHERITED_SECRET")
	values["holdControlPresent"] = OS.has_environment("ZEMBROOK_PHASE4_PREFLIGHT_HOLD_MILLISECONDS")
	return values
