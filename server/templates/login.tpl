{{%AUTOESCAPE context="HTML"}}{{>HEAD}}
<section class="signin">
<h1>선생님 로그인</h1>
<p>학교 서버에 등록된 선생님 아이디로 로그인하면 우리 반 아이들이 게임을 어떻게 하고 있는지 볼 수 있어요.</p>
{{#ERROR}}<p class="error" role="alert">{{TEXT}}</p>{{/ERROR}}
<form method="post" action="/teacher/login">
<label>아이디 <input name="login" id="login" autocomplete="username" value="{{LOGIN_VALUE}}" required></label>
<label>비밀번호 <input name="password" id="password" type="password" autocomplete="current-password" required></label>
<button type="submit" id="sign-in">로그인</button>
</form>
</section>
{{>FOOT}}
