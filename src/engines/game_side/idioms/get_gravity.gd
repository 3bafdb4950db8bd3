extends RefCounted

func gravity_of(body: CharacterBody3D) -> Vector3:
	return body.get_gravity()
