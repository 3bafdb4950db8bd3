extends MainLoop
# Zembrook's model reader. Run headless on a game as
#   godot --headless --path <game> --script <scratch>/read_model.gd -- <res:// model> <answer.json>
# It is a main loop rather than a SceneTree, so the game's autoloads are
# never made and none of the game's code runs. It loads the imported model
# as the game would, never adds it to a tree, and writes what Godot made of
# it as JSON: meshes, triangles, materials and their maps, skeletons, clips,
# collision pieces, navigation regions, bounds and facing.

const PREFIX := "zembrook_read_model: "
const MAX_ITEMS := 200
const MAX_BONE_NAMES := 64
const AXES := {"+X": Vector3(1, 0, 0), "-X": Vector3(-1, 0, 0), "+Y": Vector3(0, 1, 0),
	"-Y": Vector3(0, -1, 0), "+Z": Vector3(0, 0, 1), "-Z": Vector3(0, 0, -1)}

var _model := ""
var _meshes: Array = []
var _materials := {}  # material instance id -> entry
var _material_order: Array = []
var _without_material := 0
var _triangles := 0
var _vertices := 0
var _skeletons: Array = []
var _clips: Array = []
var _bodies: Array = []
var _shapes: Array = []
var _navigation := 0
var _bounds := AABB()
var _has_bounds := false
var _rig_pairs := {}  # pair key -> {"left": Vector3, "right": Vector3}


func _initialize() -> void:
	var args := OS.get_cmdline_user_args()
	if args.size() < 2:
		printerr(PREFIX + "name the model and where the answer goes.")
		return
	_model = args[0]
	var answer := _read(args[0])
	var file := FileAccess.open(args[1], FileAccess.WRITE)
	if file == null:
		printerr(PREFIX + "the answer could not be written (%s)." % error_string(FileAccess.get_open_error()))
		return
	file.store_string(JSON.stringify(answer))
	file.close()


func _process(_delta: float) -> bool:
	return true


func _read(path: String) -> Dictionary:
	if not ResourceLoader.exists(path):
		return {"loaded": false, "error": "Godot has no imported resource at %s." % path}
	var resource = ResourceLoader.load(path, "", ResourceLoader.CACHE_MODE_IGNORE)
	if resource == null:
		return {"loaded": false, "error": "Godot has no imported resource at %s." % path}
	var root: Node = null
	if resource is PackedScene:
		root = resource.instantiate()
		if root == null:
			return {"loaded": false, "resource": resource.get_class(),
				"error": "%s loaded, and Godot could not make a node of it." % path}
	elif resource is Mesh:
		var instance := MeshInstance3D.new()
		instance.name = path.get_file().get_basename()
		instance.mesh = resource
		root = instance
	else:
		return {"loaded": false, "resource": resource.get_class(),
			"error": "%s loaded as a %s, not a scene or a mesh." % [path, resource.get_class()]}
	_visit(root, root, Transform3D.IDENTITY)
	var answer := {
		"loaded": true,
		"resource": resource.get_class(),
		"meshCount": _meshes.size(),
		"triangles": _triangles,
		"vertices": _vertices,
		"meshes": _meshes.slice(0, MAX_ITEMS),
		"materialCount": _material_order.size(),
		"materials": _material_order.slice(0, MAX_ITEMS).map(func(id): return _materials[id]),
		"surfacesWithoutMaterial": _without_material,
		"skeletons": _skeletons.slice(0, MAX_ITEMS),
		"clips": _clips.slice(0, MAX_ITEMS),
		"bodies": _bodies.slice(0, MAX_ITEMS),
		"collisionShapes": _shapes.slice(0, MAX_ITEMS),
		"navigationRegions": _navigation,
		"facing": _facing(),
	}
	if _has_bounds:
		answer["bounds"] = {"min": _vector(_bounds.position, 0.0001), "max": _vector(_bounds.end, 0.0001),
			"size": _vector(_bounds.size, 0.0001)}
		answer["height"] = snappedf(_bounds.size.y, 0.0001)
	root.free()
	return answer


# Every node under the root; `to_root` places a node in the root's space
# (the root's own transform left out).
func _visit(node, root: Node, to_root: Transform3D) -> void:
	if node is MeshInstance3D:
		_add_mesh(node, to_root)
	if node is Skeleton3D:
		_add_skeleton(node, to_root)
	if node is AnimationPlayer:
		_add_clips(node)
	if node is CollisionObject3D:
		_bodies.append({"name": str(node.name), "class": node.get_class()})
	if node is CollisionShape3D:
		var parent = node.get_parent()
		_shapes.append({"name": str(node.name), "shape": node.shape.get_class() if node.shape != null else "none",
			"body": str(parent.name) if parent != null else ""})
	if node is NavigationRegion3D:
		_navigation += 1
	for child in node.get_children():
		var placed := to_root
		if child is Node3D:
			placed = to_root * child.transform
		_visit(child, root, placed)


func _add_mesh(instance: MeshInstance3D, to_root: Transform3D) -> void:
	var mesh := instance.mesh
	if mesh == null:
		return
	var triangles := 0
	var vertices := 0
	for surface in mesh.get_surface_count():
		var arrays := mesh.surface_get_arrays(surface)
		var count: int = (arrays[Mesh.ARRAY_VERTEX] as PackedVector3Array).size() if arrays.size() > Mesh.ARRAY_VERTEX and arrays[Mesh.ARRAY_VERTEX] != null else 0
		var indices = arrays[Mesh.ARRAY_INDEX] if arrays.size() > Mesh.ARRAY_INDEX else null
		vertices += count
		if mesh.surface_get_primitive_type(surface) == Mesh.PRIMITIVE_TRIANGLES:
			triangles += (indices.size() if indices != null and indices.size() > 0 else count) / 3
		var material := instance.get_active_material(surface)
		if material == null:
			_without_material += 1
		else:
			_add_material(material)
	_triangles += triangles
	_vertices += vertices
	_meshes.append({"name": str(instance.name), "surfaces": mesh.get_surface_count(), "triangles": triangles,
		"vertices": vertices, "skinned": instance.skin != null or not instance.skeleton.is_empty()})
	var box := to_root * mesh.get_aabb()
	_bounds = box if not _has_bounds else _bounds.merge(box)
	_has_bounds = true


func _add_material(material: Material) -> void:
	var id := material.get_instance_id()
	if _materials.has(id):
		_materials[id]["surfaces"] += 1
		return
	var entry := {"name": material.resource_name, "class": material.get_class(), "surfaces": 1}
	var standard := material as BaseMaterial3D
	if standard != null:
		var maps: Array = []
		var textures := {}
		var slots := [["albedo", standard.albedo_texture, true],
			["normal", standard.normal_texture, standard.normal_enabled],
			["roughness", standard.roughness_texture, true],
			["metallic", standard.metallic_texture, true],
			["emission", standard.emission_texture, standard.emission_enabled],
			["ao", standard.ao_texture, standard.ao_enabled]]
		for slot in slots:
			if slot[1] != null and slot[2]:
				maps.append(slot[0])
				textures[slot[0]] = _texture_file(slot[1])
		entry["maps"] = maps
		entry["textures"] = textures
		entry["albedoColor"] = "#" + standard.albedo_color.to_html(true)
		entry["metallic"] = snappedf(standard.metallic, 0.001)
		entry["roughness"] = snappedf(standard.roughness, 0.001)
		entry["transparent"] = standard.transparency != BaseMaterial3D.TRANSPARENCY_DISABLED
	_materials[id] = entry
	_material_order.append(id)


func _texture_file(texture: Texture2D) -> String:
	var path := texture.resource_path
	if path.is_empty():
		return "embedded"
	if path.contains("::"):
		return "%s (embedded)" % path.get_slice("::", 0).get_file()
	return path


func _add_skeleton(skeleton: Skeleton3D, to_root: Transform3D) -> void:
	var names: Array = []
	for bone in skeleton.get_bone_count():
		var bone_name := skeleton.get_bone_name(bone)
		if names.size() < MAX_BONE_NAMES:
			names.append(bone_name)
		var side := _side_of(bone_name)
		if side.is_empty():
			continue
		var place: Vector3 = to_root * skeleton.get_bone_global_rest(bone).origin
		var pair: Dictionary = _rig_pairs.get(side[1], {})
		pair[side[0]] = place
		_rig_pairs[side[1]] = pair
	_skeletons.append({"name": str(skeleton.name), "bones": skeleton.get_bone_count(), "boneNames": names})


# ["left" or "right", the rest of the name in lower case], or [] when the
# name says no side.
func _side_of(bone_name: String) -> Array:
	var lower := bone_name.to_lower()
	for word in ["left", "right"]:
		if lower.contains(word):
			return [word, lower.replace(word, "")]
	for separator in ["_", ".", "-", " "]:
		for letter in ["l", "r"]:
			var side := "left" if letter == "l" else "right"
			if lower.begins_with(letter + separator):
				return [side, lower.substr(2)]
			if lower.ends_with(separator + letter):
				return [side, lower.left(-2)]
	return []


func _facing() -> Dictionary:
	var right := Vector3.ZERO
	var pairs := 0
	for key in _rig_pairs.keys():
		var pair: Dictionary = _rig_pairs[key]
		if pair.has("left") and pair.has("right"):
			right += pair["right"] - pair["left"]
			pairs += 1
	right.y = 0.0
	if pairs > 0 and right.length() > 0.000001:
		var forward := Vector3.UP.cross(right.normalized())
		var axis := "+Z"
		var best := -2.0
		for name in AXES.keys():
			var score: float = forward.dot(AXES[name])
			if score > best:
				best = score
				axis = name
		return {"axis": axis, "vector": _vector(forward, 0.001),
			"from": "the rig: %d pairs of left and right bones" % pairs}
	var extension := _model.get_extension().to_lower()
	if extension == "glb" or extension == "gltf":
		return {"axis": "+Z", "from": "the glTF convention, which puts an asset's front on +Z; not measured, as the model has no rig that names its sides"}
	return {"axis": "unknown", "from": "nothing in the file says; the model has no rig that names its sides"}


func _add_clips(player: AnimationPlayer) -> void:
	for clip_name in player.get_animation_list():
		var animation := player.get_animation(clip_name)
		var loop := "none"
		if animation.loop_mode == Animation.LOOP_LINEAR:
			loop = "linear"
		elif animation.loop_mode == Animation.LOOP_PINGPONG:
			loop = "pingpong"
		_clips.append({"name": str(clip_name), "length": snappedf(animation.length, 0.001),
			"tracks": animation.get_track_count(), "loop": loop})


func _vector(v: Vector3, step: float) -> Array:
	return [snappedf(v.x, step), snappedf(v.y, step), snappedf(v.z, step)]
