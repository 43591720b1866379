{{%AUTOESCAPE context="HTML"}}{{>HEAD}}
<section class="signin">
<h1>{{TITLE}}</h1>
<p>{{TEXT}}</p>
<p><a href="/teacher/">처음으로</a></p>
</section>
{{>FOOT}}
